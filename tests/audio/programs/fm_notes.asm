; Two notes on the FM unit: a near-pure sine from the user instrument on
; channel 1, A4 (fnum 290, block 4: 440.0 Hz at 49,716 Hz) from frame 10 to
; 70, then fnum 435 (660.0 Hz) from frame 80 to 140, each released quickly.

fm_addr:    equ 0xF0
fm_data:    equ 0xF1
fm_enable:  equ 0xF2
vdp_ctrl:   equ 0xBF

        org 0
        di
        im 1
        ld sp,0xDFF0
        jp main
        ds 0x66 - $, 0xFF
        retn

; Writes register B with C.
fm_write:
        ld a,b
        out (fm_addr),a
        ld a,c
        out (fm_data),a
        ret

; Waits for B frame ends.
frames:
        in a,(vdp_ctrl)
        bit 7,a
        jr z,frames
        djnz frames
        ret

; Keys channel 1 on with fnum D (bit 8 in bit 0 of E's value), block 4.
note_on:
        ld b,0x10
        ld c,d
        call fm_write
        ld b,0x20
        ld a,e
        or 0x18                 ; key on, block 4
        ld c,a
        jp fm_write

note_off:
        ld b,0x20
        ld a,e
        or 0x08
        ld c,a
        jp fm_write

main:
        ld a,1
        out (fm_enable),a
        ld hl,user_instrument
        ld b,0
user_next:
        ld c,(hl)
        call fm_write
        inc hl
        inc b
        ld a,b
        cp 8
        jr nz,user_next
        ld b,0x30               ; channel 1: user instrument, loudest
        ld c,0x00
        call fm_write

        ld b,10
        call frames
        ld d,290 & 0xFF
        ld e,290 >> 8
        call note_on
        ld b,60
        call frames
        call note_off
        ld b,10
        call frames
        ld d,435 & 0xFF
        ld e,435 >> 8
        call note_on
        ld b,60
        call frames
        call note_off
idle:
        jr idle

; Modulator attenuated to a whisper (TL 63), carrier a sine at MUL 1,
; sustained, instant attack, quick release.
user_instrument:
        db 0x21, 0x21, 0x3F, 0x00, 0xF0, 0xF0, 0x0F, 0x0F
