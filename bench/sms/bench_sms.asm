; A busy Master System program for the frame benchmark: Mode 4 with a full
; name table, 64 sprites (eight on every line of the picture), and a main
; loop that never waits: it plays the PSG, moves the horizontal scroll,
; rewrites name-table cells and reads the V counter and the status.

vdp_data:   equ 0xBE
vdp_ctrl:   equ 0xBF
psg:        equ 0x7F

        org 0
        di
        im 1
        ld sp,0xDFF0
        jp main
        ds 0x66 - $, 0xFF
        retn

        include 'sms_vdp.inc'

main:
        ld hl,regs
        call load_vdp_regs
        call set_cram_write
        ld b,32                 ; 32 colours
pal:
        ld a,b
        out (vdp_data),a
        djnz pal
        ld hl,0                 ; patterns 0-447: varied bytes
        call set_vram_write
        ld bc,0x3800
patterns:
        ld a,c
        xor b
        rrca
        out (vdp_data),a
        dec bc
        ld a,b
        or c
        jr nz,patterns
        ld hl,0x3800            ; names 0-447 with flips and palettes
        call set_vram_write
        ld bc,0x0380
names:
        ld a,c
        out (vdp_data),a
        ld a,b
        and 0x0F
        out (vdp_data),a
        inc bc
        ld a,b
        cp 0x07
        jr nz,names
        ld hl,0x3F00            ; sprite Y: eight rows of eight, 24 lines apart
        call set_vram_write
        ld b,64
        ld c,0
sprite_y:
        ld a,c
        and 0x38
        ld d,a
        add a,a
        add a,d                 ; (j / 8) * 24
        out (vdp_data),a
        inc c
        djnz sprite_y
        ld hl,0x3F80            ; X, pattern
        call set_vram_write
        ld b,64
        ld c,0
sprite_x:
        ld a,c
        and 7
        rlca
        rlca
        rlca
        rlca
        rlca
        add a,c
        out (vdp_data),a
        ld a,c
        out (vdp_data),a
        inc c
        djnz sprite_x
        ld a,0xE0               ; display on, 8 x 16 sprites
        or 0x02
        out (vdp_ctrl),a
        ld a,0x81
        out (vdp_ctrl),a

        ld de,0
busy:
        ld a,e                  ; PSG: tone 0 period, then volume
        and 0x0F
        or 0x80
        out (psg),a
        ld a,d
        and 0x3F
        out (psg),a
        ld a,e
        and 0x0F
        or 0x90
        out (psg),a
        ld a,e                  ; horizontal scroll
        out (vdp_ctrl),a
        ld a,0x88
        out (vdp_ctrl),a
        ld a,e                  ; one name-table cell
        out (vdp_ctrl),a
        ld a,0x78
        out (vdp_ctrl),a
        ld a,d
        out (vdp_data),a
        in a,(0x7E)             ; V counter
        add a,d
        ld d,a
        in a,(vdp_ctrl)         ; status
        inc de
        jr busy

regs:   db 0x06, 0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0xFB, 0x00, 0x00, 0x00, 0xFF
