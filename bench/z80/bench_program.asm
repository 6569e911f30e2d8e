; Z80 benchmark workload of our own: the kinds of work a sound driver or an
; 8-bit game's main loop does, repeated forever. Each round adds 1 to the
; word at `rounds`, which the benchmark reads back.
rounds: equ 0xfe00

        org 0
        di
        ld sp,0xff00
        im 1

round:
; Block moves: a 256-byte buffer forwards and back.
        ld hl,source
        ld de,0x8000
        ld bc,256
        ldir
        ld hl,0x80ff
        ld de,0x81ff
        ld bc,256
        lddr

; CRC-16 (CCITT) of the buffer, one bit at a time.
        ld ix,0x8100
        ld hl,0xffff
        ld c,0
crc_byte:
        ld a,(ix+0)
        xor h
        ld h,a
        ld b,8
crc_bit:
        add hl,hl
        jr nc,crc_next
        ld a,h
        xor 0x10
        ld h,a
        ld a,l
        xor 0x21
        ld l,a
crc_next:
        djnz crc_bit
        inc ix
        dec c
        jr nz,crc_byte
        ld (crc),hl

; Eight sound channels of eight bytes: step, carry into the octave, key-on
; through a port, envelope counters.
        ld iy,channels
        ld b,8
chan_loop:
        ld a,(iy+0)
        add a,(iy+1)
        ld (iy+0),a
        jr nc,chan_env
        inc (iy+2)
        set 7,(iy+3)
chan_env:
        dec (iy+5)
        jr nz,chan_key
        ld a,(iy+6)
        ld (iy+5),a
        srl (iy+4)
        jr nz,chan_key
        ld (iy+4),0x0f
chan_key:
        bit 7,(iy+3)
        jr z,chan_next
        res 7,(iy+3)
        ld a,(iy+2)
        and 0x07
        or (iy+4)
        out (0x7f),a
chan_next:
        ld de,8
        add iy,de
        djnz chan_loop

; Table look-ups and 16-bit sums through calls, the stack and exchanges.
        ld b,32
sum_loop:
        push bc
        ld a,b
        call lookup
        ex de,hl
        ld hl,(total)
        add hl,de
        ld (total),hl
        exx
        inc bc
        exx
        pop bc
        djnz sum_loop

; Rotate and BCD: a score counter.
        ld hl,score
        ld a,(hl)
        add a,0x25
        daa
        ld (hl),a
        inc hl
        ld a,(hl)
        adc a,0
        daa
        ld (hl),a
        rld
        rrd

        ld hl,(rounds)
        inc hl
        ld (rounds),hl
        jp round

; A = index 1..32: HL = squares[A & 15] + A
lookup:
        push af
        and 0x0f
        add a,a
        ld e,a
        ld d,0
        ld hl,squares
        add hl,de
        ld e,(hl)
        inc hl
        ld d,(hl)
        pop af
        ld l,a
        ld h,0
        add hl,de
        ret

squares:
        dw 0, 1, 4, 9, 16, 25, 36, 49, 64, 81, 100, 121, 144, 169, 196, 225
channels:
        db 0x10, 0x83, 0, 0, 0x0f, 3, 3, 0
        db 0x20, 0x47, 1, 0, 0x0f, 5, 5, 0
        db 0x30, 0xa1, 2, 0, 0x0f, 2, 2, 0
        db 0x40, 0x19, 3, 0, 0x0f, 7, 7, 0
        db 0x50, 0xe2, 4, 0, 0x0f, 4, 4, 0
        db 0x60, 0x5d, 5, 0, 0x0f, 6, 6, 0
        db 0x70, 0x3c, 6, 0, 0x0f, 1, 1, 0
        db 0x80, 0xf7, 7, 0, 0x0f, 8, 8, 0
crc:    dw 0
total:  dw 0
score:  db 0, 0
source:
        ds 256, 0x5a
