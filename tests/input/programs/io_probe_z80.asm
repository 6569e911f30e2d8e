; The Mega Drive's Z80 reading port A through its bank window: once per
; frame interrupt the version register and the pad's answers to eight TH
; phases (both halves of a 6-button read) go to its own RAM at
; 0x1000 + 16 x (frame & 31); the frames seen are counted at 0x0FFE.
window:  equ 0x8000             ; the bank window, pointed at 68000 A10000
version: equ window + 0x01
data_a:  equ window + 0x03
ctrl_a:  equ window + 0x09
frames:  equ 0x0FFE
records: equ 0x1000

        org 0
        jp start
        ds 0x38 - $
        ret                     ; the frame interrupt only ends the HALT

start:  di
        ld sp,0x0F00
        im 1
        ; bank register: address bits 15-23 of 0xA10000, one per write
        ld hl,0x6000
        ld de,0xA10000 >> 15
        ld b,9
bank:   ld (hl),e
        srl d
        rr e
        djnz bank
        ld a,0x40
        ld (data_a),a           ; TH high, then an output
        ld (ctrl_a),a
        ld hl,0
        ld (frames),hl
loop:   ei
        halt
        ld hl,(frames)
        ld a,l
        inc hl
        ld (frames),hl
        and 31                  ; record of this frame
        ld l,a
        ld h,0
        add hl,hl
        add hl,hl
        add hl,hl
        add hl,hl
        ld de,records
        add hl,de
        ld a,(version)
        ld (hl),a
        inc hl
        ld c,0                  ; TH level to drive
        ld b,8
phase:  ld a,c
        ld (data_a),a
        ld a,(data_a)
        ld (hl),a
        inc hl
        ld a,c
        xor 0x40
        ld c,a
        djnz phase
        ld b,60                 ; outlast the interrupt line's one line
hold:   djnz hold
        jr loop
