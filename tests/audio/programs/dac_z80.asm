; A sample loop feeding the YM2612's DAC: a square wave between 0xFF and 0x00,
; each half 13 x 100 + 12 T-states long, 2636 T-states a period (1358.0 Hz).
fm_addr: equ 0x4000
fm_data: equ 0x4001

        org 0
        di
        ld a,0x2B
        ld (fm_addr),a
        ld a,0x80               ; DAC on
        ld (fm_data),a
        ld a,0x2A
        ld (fm_addr),a
        ld hl,fm_data
loop:   ld (hl),0xFF            ; 10
        ld b,100                ; 7
high:   djnz high               ; 13 x 99 + 8
        ld (hl),0x00
        ld b,100
low:    djnz low
        jr loop                 ; 12
