; The Z80 sound driver of the driver frame program: a looping tune on FM
; channels 1-3 with drum samples on the DAC (channel 6) and a noise hi-hat on
; the PSG. The sequencer steps on the FM chip's timer B; between steps the
; driver streams one DAC byte about every 350 T-states, read from the
; cartridge through the bank window.

ym_addr0:   equ 0x4000
ym_data0:   equ 0x4001
ym_addr1:   equ 0x4002
ym_data1:   equ 0x4003
bank_reg:   equ 0x6000
psg:        equ 0x7F11
window:     equ 0x8000

; The drum samples sit at cartridge 0x8000 (bank 1), where frame_driver.s puts them.
kick_len:   equ 0x0C00
snare_len:  equ 0x0A00
kick_at:    equ window
snare_at:   equ window + kick_len

step_ticks: equ 7               ; timer B periods per row
dac_delay:  equ 22              ; DJNZ passes between DAC bytes

        org 0
        di
        ld sp,0x2000
        im 1
        jp init

init:
        ld hl,bank_reg          ; bank 1: bit 15 set, bits 16-23 clear
        ld (hl),1
        ld b,8
bank_bits:
        ld (hl),0
        djnz bank_bits

        ld hl,fm_setup          ; global registers, part I
global_regs:
        ld d,(hl)
        inc hl
        ld e,(hl)
        inc hl
        ld a,d
        or a
        jr z,patches
        call fm_write0
        jr global_regs

patches:
        ld c,0                  ; channels 1-3 share one patch
patch_channel:
        ld hl,patch
patch_reg:
        ld a,(hl)
        or a
        jr z,patch_next
        add a,c
        ld d,a
        inc hl
        ld e,(hl)
        inc hl
        call fm_write0
        jr patch_reg
patch_next:
        inc c
        ld a,c
        cp 3
        jr nz,patch_channel

        ld a,0xB6               ; channel 6 (the DAC) on both speakers
        ld (ym_addr1),a
        ld a,0xC0
        ld (ym_data1),a

        ld hl,song
        ld (row_ptr),hl
        ld a,1
        ld (step_timer),a
        ld a,0x2A
        ld (ym_addr0),a
        ld hl,kick_at
        ld de,0                 ; no sample playing

stream:
        ld a,d
        or e
        jr z,silent
        ld a,(hl)
        inc hl
        dec de
        jr dac_out
silent:
        ld a,0x80
        nop
        nop
        nop
dac_out:
        ld (ym_data0),a
        ld b,dac_delay
delay:
        djnz delay
        ld a,(ym_addr0)         ; status: bit 1 = timer B overflow
        and 2
        jr z,stream
        call sequencer
        ld a,0x2A               ; the DAC register latched again
        ld (ym_addr0),a
        jr stream

; D = register, E = value, part I.
fm_write0:
        ld a,d
        ld (ym_addr0),a
        ld a,e
        ld (ym_data0),a
        ret

; One timer B period: the flag cleared, the hi-hat decayed, and every
; step_ticks periods the next row of the song. HL, DE: the DAC stream.
sequencer:
        push hl
        push de
        ld de,0x272A            ; reset and reload timer B, keep it running
        call fm_write0
        ld a,(hat_level)        ; hi-hat: attenuation steps up to silence
        cp 0x0F
        jr z,hat_done
        inc a
        ld (hat_level),a
        or 0xF0
        ld (psg),a
hat_done:
        ld hl,step_timer
        dec (hl)
        jr nz,seq_done
        ld (hl),step_ticks

        ld hl,(row_ptr)
        ld a,(hl)
        cp 0xFE                 ; end of the song: back to the start
        jr nz,row
        ld hl,song
row:
        ld c,0
channel:
        ld a,(hl)
        inc hl
        or a
        jr z,channel_next       ; 0: the note holds
        push hl
        push af
        ld d,0x28               ; key off
        ld e,c
        call fm_write0
        pop af
        cp 0xFF
        jr z,channel_off
        dec a                   ; note 1-48: frequency word at 2 * (n - 1)
        add a,a
        ld l,a
        ld h,0
        ld de,freqs
        add hl,de
        ld a,0xA4
        add a,c
        ld d,a
        inc hl
        ld e,(hl)               ; block and F-number bits 8-10 first
        call fm_write0
        dec hl
        ld a,0xA0
        add a,c
        ld d,a
        ld e,(hl)
        call fm_write0
        ld d,0x28               ; key on, all four operators
        ld a,c
        or 0xF0
        ld e,a
        call fm_write0
channel_off:
        pop hl
channel_next:
        inc c
        ld a,c
        cp 3
        jr nz,channel

        ld a,(hl)               ; drum: 1 kick, 2 snare, 3 hi-hat
        inc hl
        ld (row_ptr),hl
        pop de
        pop hl
        cp 1
        jr z,kick
        cp 2
        jr z,snare
        cp 3
        ret nz
        ld a,0xE4               ; white noise, fast rate
        ld (psg),a
        xor a
        ld (hat_level),a
        ld a,0xF0
        ld (psg),a
        ret
kick:
        ld hl,kick_at
        ld de,kick_len
        ret
snare:
        ld hl,snare_at
        ld de,snare_len
        ret
seq_done:
        pop de
        pop hl
        ret

fm_setup:
        db 0x22, 0x00           ; no LFO
        db 0x27, 0x00           ; timers stopped, normal channel 3
        db 0x28, 0x00           ; keys off
        db 0x28, 0x01
        db 0x28, 0x02
        db 0x2B, 0x80           ; DAC on
        db 0x26, 200            ; timer B: 56 counts, about 59 Hz
        db 0x27, 0x2A           ; timer B loaded, running, flag enabled
        db 0

; Algorithm 4 (two pairs), feedback 5; register, value (channel added).
patch:
        db 0x30, 0x01, 0x34, 0x02, 0x38, 0x01, 0x3C, 0x01
        db 0x40, 0x22, 0x44, 0x2A, 0x48, 0x0A, 0x4C, 0x0C
        db 0x50, 0x1F, 0x54, 0x1F, 0x58, 0x1F, 0x5C, 0x1F
        db 0x60, 0x08, 0x64, 0x08, 0x68, 0x05, 0x6C, 0x05
        db 0x70, 0x02, 0x74, 0x02, 0x78, 0x02, 0x7C, 0x02
        db 0x80, 0x26, 0x84, 0x26, 0x88, 0x26, 0x8C, 0x26
        db 0x90, 0x00, 0x94, 0x00, 0x98, 0x00, 0x9C, 0x00
        db 0xB0, 0x2C, 0xB4, 0xC0
        db 0

; C2 to B5: (block << 11) | F-number.
freqs:
        dw (2 << 11) | 644, (2 << 11) | 682, (2 << 11) | 723, (2 << 11) | 766
        dw (2 << 11) | 811, (2 << 11) | 859, (2 << 11) | 910, (2 << 11) | 964
        dw (2 << 11) | 1021, (2 << 11) | 1081, (2 << 11) | 1146, (2 << 11) | 1214
        dw (3 << 11) | 644, (3 << 11) | 682, (3 << 11) | 723, (3 << 11) | 766
        dw (3 << 11) | 811, (3 << 11) | 859, (3 << 11) | 910, (3 << 11) | 964
        dw (3 << 11) | 1021, (3 << 11) | 1081, (3 << 11) | 1146, (3 << 11) | 1214
        dw (4 << 11) | 644, (4 << 11) | 682, (4 << 11) | 723, (4 << 11) | 766
        dw (4 << 11) | 811, (4 << 11) | 859, (4 << 11) | 910, (4 << 11) | 964
        dw (4 << 11) | 1021, (4 << 11) | 1081, (4 << 11) | 1146, (4 << 11) | 1214
        dw (5 << 11) | 644, (5 << 11) | 682, (5 << 11) | 723, (5 << 11) | 766
        dw (5 << 11) | 811, (5 << 11) | 859, (5 << 11) | 910, (5 << 11) | 964
        dw (5 << 11) | 1021, (5 << 11) | 1081, (5 << 11) | 1146, (5 << 11) | 1214

; Rows: bass, lead, chord, drum. Notes 1-48 from C2, 0 holds, 0xFF keys off.
; Four bars of A minor, F, C, G.
c2: equ 1
a2: equ 10
f2: equ 6
g2: equ 8
c3: equ 13
e3: equ 17
f3: equ 18
g3: equ 20
a3: equ 22
b3: equ 24
c4: equ 25
d4: equ 27
e4: equ 29
f4: equ 30
g4: equ 32
a4: equ 34
off: equ 0xFF

song:
        db a2, e4, c4, 1
        db 0, 0, 0, 3
        db a3, a4, 0, 2
        db 0, 0, 0, 3
        db a2, g4, 0, 1
        db 0, e4, 0, 1
        db a3, 0, 0, 2
        db off, d4, 0, 3
        db f2, c4, a3, 1
        db 0, 0, 0, 3
        db f3, f4, 0, 2
        db 0, 0, 0, 3
        db f2, e4, 0, 1
        db 0, c4, 0, 1
        db f3, 0, 0, 2
        db off, a3, 0, 3
        db c3, e4, g3, 1
        db 0, 0, 0, 3
        db c4, g4, 0, 2
        db 0, 0, 0, 3
        db c3, e4, 0, 1
        db 0, c4, 0, 1
        db c4, 0, 0, 2
        db off, e4, 0, 3
        db g2, d4, b3, 1
        db 0, 0, 0, 3
        db g3, g4, 0, 2
        db 0, f4, 0, 3
        db g2, d4, 0, 1
        db 0, b3, 0, 2
        db g3, 0, 0, 2
        db off, off, off, 2
        db 0xFE

row_ptr:    dw 0
step_timer: db 0
hat_level:  db 0x0F
