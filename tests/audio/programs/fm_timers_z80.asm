; A sound driver's wait on the YM2612 timers. Timer A (TA 992: 32 samples) and
; timer B (TB 240: 256 samples) run first with their flags disabled for 4096
; status reads, whose OR goes to 0x1004; then with their flags enabled, each
; overflow seen is counted (timer A at 0x1000, timer B at 0x1002) and its flag
; cleared with the timers left running.
fm_addr:  equ 0x4000
fm_data:  equ 0x4001
count_a:  equ 0x1000
count_b:  equ 0x1002
quiet_or: equ 0x1004

        org 0
        di
        ld sp,0x1F00
        ld hl,0
        ld (count_a),hl
        ld (count_b),hl
        ld a,0x24
        ld (fm_addr),a
        ld a,0xF8
        ld (fm_data),a
        ld a,0x25
        ld (fm_addr),a
        xor a
        ld (fm_data),a
        ld a,0x26
        ld (fm_addr),a
        ld a,0xF0
        ld (fm_data),a
        ld a,0x27
        ld (fm_addr),a
        ld a,0x33               ; both running, flags disabled, flags cleared
        ld (fm_data),a
        ld c,0
        ld de,4096
quiet:  ld a,(fm_addr)
        or c
        ld c,a
        dec de
        ld a,d
        or e
        jr nz,quiet
        ld a,c
        ld (quiet_or),a
        ld a,0x3F               ; flags enabled (the timers keep running)
        ld (fm_data),a
poll:   ld a,(fm_addr)
        ld b,a
        bit 0,b
        jr z,no_a
        ld hl,(count_a)
        inc hl
        ld (count_a),hl
        ld a,0x1F               ; clear flag A
        ld (fm_data),a
no_a:   bit 1,b
        jr z,poll
        ld hl,(count_b)
        inc hl
        ld (count_b),hl
        ld a,0x2F               ; clear flag B
        ld (fm_data),a
        jr poll
