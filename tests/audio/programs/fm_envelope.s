| One FM note on channel 1 written by the 68000 with the Z80's bus held: a
| single sine (algorithm 7, operator 4 alone) at 440.1 Hz, AR 15, D1R 14,
| SL 4 (-12 dB), D2R 0, RR 8. Key on at frame 10, key off at frame 70.
        .include "sound.inc"

start:
        sound_init
        fm_own
        fm0     0xB0, 0x07              | algorithm 7
        fm0     0x40, 0x7F              | operators 1, 3, 2 silent
        fm0     0x44, 0x7F
        fm0     0x48, 0x7F
        fm0     0x3C, 0x01              | operator 4: MUL 1
        fm0     0x4C, 0x00              | TL 0
        fm0     0x5C, 0x0F              | AR 15
        fm0     0x6C, 0x0E              | D1R 14
        fm0     0x7C, 0x00              | D2R 0
        fm0     0x8C, 0x48              | SL 4, RR 8
        fm0     0xA4, 0x24              | block 4, fnum 1083
        fm0     0xA0, 0x3B
        wait_frames 10
        fm0     0x28, 0x80
        wait_frames 70
        fm0     0x28, 0x00
idle:   bra.s   idle
