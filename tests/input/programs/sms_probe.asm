; 8-bit port probe: after every frame interrupt it plays the port script that
; the test puts into the image at 0x1000 and stores what it reads into that
; frame's record. A script is a list of byte commands, ended by 0:
;   1 p v   OUT (p),v
;   2 p     IN (p) into the record
;   3 n     wait until the V counter (port 0x7E) has changed n times
; Work RAM: 0xC000 frame interrupts taken, 0xC100 + 32 x (frame & 31) the
; record of that frame.
script:  equ 0x1000
frames:  equ 0xC000
handled: equ 0xC001
records: equ 0xC100

        org 0
        di
        im 1
        jp start
        ds 0x38 - $
        push af
        in a,(0xBF)             ; the status read acknowledges the interrupt
        ld a,(frames)
        inc a
        ld (frames),a
        pop af
        ei
        reti
        ds 0x66 - $
        retn                    ; the pause button

start:  ld sp,0xDFF0
        ld hl,vdp_setup
        ld b,4
        ld c,0xBF
        otir                    ; Mode 4, display and frame interrupt on
        xor a
        ld (frames),a
        ld (handled),a
        ei
main:   ld a,(handled)
        ld b,a
wait:   ld a,(frames)
        cp b
        jr z,wait
        ld (handled),a
        dec a
        and 31
        ld l,a
        ld h,0
        add hl,hl
        add hl,hl
        add hl,hl
        add hl,hl
        add hl,hl
        ld de,records
        add hl,de
        ex de,hl
        ld hl,script
play:   ld a,(hl)
        inc hl
        or a
        jr z,main
        cp 1
        jr z,do_out
        cp 2
        jr z,do_in
        cp 3
        jr z,do_lines
        jr main                 ; an unknown command ends the frame's script
do_out: ld c,(hl)
        inc hl
        ld a,(hl)
        inc hl
        out (c),a
        jr play
do_in:  ld c,(hl)
        inc hl
        in a,(c)
        ld (de),a
        inc de
        jr play
do_lines:
        ld b,(hl)
        inc hl
        inc b
        jr next_line
line:   in a,(0x7E)
        ld c,a
same:   in a,(0x7E)
        cp c
        jr z,same
next_line:
        djnz line
        jr play

vdp_setup:
        db 0x04, 0x80, 0x60, 0x81
