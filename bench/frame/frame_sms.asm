; Frame benchmark program for the 8-bit frame, as a Master System game runs
; one: the frame interrupt sets a flag the main loop waits on in work RAM;
; then the sprite table (32 sprites moving, up to eight on a line) and the
; scroll go out during the blanking, a PSG tune steps on, and the sprites
; are moved for the next frame. The name table is full of varied patterns.

vdp_data:   equ 0xBE
vdp_ctrl:   equ 0xBF
psg:        equ 0x7F
nsprites:   equ 32

frame:      equ 0xC000      ; frame count
vblank:     equ 0xC001      ; set by the frame interrupt
note_step:  equ 0xC002
positions:  equ 0xC010      ; nsprites x (y, x, dy, dx)

        org 0
        di
        im 1
        ld sp,0xDFF0
        jp main
        ds 0x38 - $, 0xFF
        push af
        in a,(vdp_ctrl)         ; acknowledge
        ld a,1
        ld (vblank),a
        pop af
        ei
        reti
        ds 0x66 - $, 0xFF
        retn

        include 'sms_vdp.inc'

main:
        ld hl,regs
        call load_vdp_regs
        call set_cram_write
        ld b,32                 ; 32 colours
palette:
        ld a,b
        add a,a
        xor b
        out (vdp_data),a
        djnz palette
        ld hl,0                 ; patterns 0-255: varied rows
        call set_vram_write
        ld bc,0x2000
patterns:
        ld a,c
        rrca
        xor b
        and c
        out (vdp_data),a
        dec bc
        ld a,b
        or c
        jr nz,patterns
        ld hl,0x3800            ; names: patterns 0-255 with flips
        call set_vram_write
        ld bc,0x0380
names:
        ld a,c
        add a,b
        out (vdp_data),a
        ld a,c
        and 0x06
        out (vdp_data),a
        inc bc
        ld a,b
        cp 0x07
        jr nz,names

        ld hl,positions         ; sprites in a block of 8 x 4, moving apart
        ld b,nsprites
        ld c,0
sprite_init:
        ld a,c
        and 0x1C
        add a,a
        add a,a
        add a,40
        ld (hl),a               ; y
        inc hl
        ld a,c
        and 3
        rrca
        rrca
        rrca
        add a,c
        add a,c
        ld (hl),a               ; x
        inc hl
        ld a,c
        and 1
        add a,a
        dec a
        ld (hl),a               ; dy: +1 or -1
        inc hl
        ld a,c
        and 2
        dec a
        ld (hl),a               ; dx: +1 or -1
        inc hl
        inc c
        djnz sprite_init

        ld a,0xE2               ; display on, frame interrupt on, 8 x 16 sprites
        out (vdp_ctrl),a
        ld a,0x81
        out (vdp_ctrl),a
        ei

main_loop:
        ld a,(vblank)           ; the wait a game makes for its frame
        or a
        jr z,main_loop
        xor a
        ld (vblank),a
        call send_sprites
        ld a,(frame)
        inc a
        ld (frame),a
        out (vdp_ctrl),a        ; horizontal scroll
        ld a,0x88
        out (vdp_ctrl),a
        call music
        call move_sprites
        jr main_loop

send_sprites:
        ld hl,0x3F00
        call set_vram_write
        ld hl,positions
        ld b,nsprites
sat_y:
        ld a,(hl)
        out (vdp_data),a
        inc hl
        inc hl
        inc hl
        inc hl
        djnz sat_y
        ld a,0xD0               ; end of the list
        out (vdp_data),a
        ld hl,0x3F80
        call set_vram_write
        ld hl,positions + 1
        ld b,nsprites
        ld c,0
sat_x:
        ld a,(hl)
        out (vdp_data),a
        ld a,c
        out (vdp_data),a        ; pattern
        inc c
        inc c
        inc hl
        inc hl
        inc hl
        inc hl
        djnz sat_x
        ret

; Bounce every sprite inside 16-168 (y) and 8-240 (x).
move_sprites:
        ld hl,positions
        ld b,nsprites
move_next:
        ld de,0x10A8            ; y: 16 to 168
        call move_axis
        inc hl
        ld de,0x08F0            ; x: 8 to 240
        call move_axis
        inc hl
        inc hl
        inc hl
        djnz move_next
        ret

; (HL) += (HL + 2), turning the step round outside D-E.
move_axis:
        ld a,(hl)
        inc hl
        inc hl
        add a,(hl)
        cp e
        jr nc,bounce
        cp d
        jr nc,keep
bounce:
        ld a,(hl)
        neg
        ld (hl),a
        dec hl
        dec hl
        ld a,(hl)
        inc hl
        inc hl
        add a,(hl)
keep:
        dec hl
        dec hl
        ld (hl),a
        ret

; Every eighth frame the next note on tone 0, a fifth above on tone 1, a
; noise tick on every other step; the volumes fade in between.
music:
        ld a,(frame)
        and 7
        jr nz,fade
        ld a,(note_step)
        inc a
        and 15
        ld (note_step),a
        ld e,a
        ld d,0
        ld hl,tune
        add hl,de
        ld a,(hl)
        ld c,a
        and 0x0F
        or 0x80                 ; tone 0, low bits
        out (psg),a
        ld a,c
        rrca
        rrca
        rrca
        rrca
        and 0x0F
        out (psg),a
        ld a,c
        and 0x0F
        or 0xA0                 ; tone 1, two thirds of the period
        out (psg),a
        ld a,c
        rrca
        rrca
        rrca
        and 0x0F
        out (psg),a
        ld a,0x90               ; both loud
        out (psg),a
        ld a,0xB2
        out (psg),a
        ld a,e
        and 1
        ret nz
        ld a,0xE5               ; white noise
        out (psg),a
        ld a,0xF1
        out (psg),a
        ret
fade:
        ld a,(frame)
        and 7
        or 0x90
        out (psg),a
        or 0x60                 ; noise volume
        out (psg),a
        ret

tune:   db 0xFE, 0xE2, 0xC9, 0xB4, 0xA0, 0xB4, 0xC9, 0xE2
        db 0xD5, 0xBE, 0xA9, 0x97, 0x86, 0x97, 0xA9, 0xBE

regs:   db 0x06, 0xA0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFB, 0x00, 0x00, 0x00, 0xFF
