; An 8-bit cartridge for the fuzz seeds: it writes a counter to every address
; an 8-bit mapper, the 3-D glasses or the cartridge RAM decode, reads each back,
; and reads the paged windows, the ports and the sound chips' ports between
; passes. The block repeats every 8 KB of the image, so whatever page a write
; maps under the code is the same code.
        org 0
        di
        jp main
        ds 0x38 - $, 0
        ei
        reti
        ds 0x66 - $, 0
        retn
main:   ld sp,0xDFF0
        ld a,0xE0               ; display on, frame interrupt on
        out (0xBF),a
        ld a,0x81
        out (0xBF),a
        ld c,0
pass:   ld hl,targets
        ld b,(targets_end - targets) / 2
next:   ld e,(hl)
        inc hl
        ld d,(hl)
        inc hl
        ld a,c
        ld (de),a
        ld a,(de)
        out (0x7F),a            ; PSG
        djnz next
        inc c
        ld a,c
        out (0xF0),a            ; YM2413 address, then data
        out (0xF1),a
        out (0xF2),a            ; FM detection
        out (0x3E),a            ; memory control
        out (0x3F),a            ; I/O control
        in a,(0xDC)
        in a,(0xDD)
        in a,(0x7E)
        in a,(0xBF)
        in a,(0xF2)
        ld a,(0x4000)
        ld a,(0x8000)
        ld a,(0xA000)
        ld a,c
        and 7
        jr nz,pass
        ei                      ; one frame interrupt now and then
        halt
        di
        jr pass
targets:
        dw 0xFFFC, 0xFFFD, 0xFFFE, 0xFFFF, 0x0000, 0x4000, 0x8000, 0xA000
        dw 0x3FFE, 0x7FFF, 0xBFFF, 0x6000, 0x2000, 0xFFF8, 0xFFFB, 0xC000
        dw 0x8001, 0xBFFE
targets_end:
        ds 0x2000 - $, 0xFF
