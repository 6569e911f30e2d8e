| FM and PSG together, for save states taken mid-note: channel 1 plays a
| sine with vibrato and tremolo (LFO on), channel 2 a feedback voice, the PSG
| a tone and periodic noise; every 16 frames the next of eight notes starts
| on all of them (the note number at results).
        .include "sound.inc"

start:
        sound_init
        fm_own
        lea     voice(pc), a0
1:      move.b  (a0)+, d0
        beq.s   2f
        move.b  d0, FM_ADDR0
        move.b  (a0)+, FM_DATA0
        bra.s   1b
2:      move.b  #0xF4, PSG              | noise volume 4
        move.b  #0x93, PSG              | tone 0 volume 3
        moveq   #0, d3                  | note
        moveq   #16, d0
next:   bsr     wait_frame
        move.w  d3, results
        lea     fnums(pc), a0
        move.w  d3, d1
        andi.w  #7, d1
        add.w   d1, d1
        move.w  0(a0,d1.w), d2          | block << 11 | fnum
        fm0     0x28, 0x00
        fm0     0x28, 0x01
        move.b  #0xA4, FM_ADDR0
        move.w  d2, d4
        lsr.w   #8, d4
        move.b  d4, FM_DATA0
        move.b  #0xA0, FM_ADDR0
        move.b  d2, FM_DATA0
        move.b  #0xA5, FM_ADDR0
        move.b  d4, FM_DATA0
        move.b  #0xA1, FM_ADDR0
        move.b  d2, FM_DATA0
        fm0     0x28, 0xF0
        fm0     0x28, 0xF1
        move.b  d2, d4                  | PSG tone 0 period from the note
        andi.b  #0x0F, d4
        ori.b   #0x80, d4
        move.b  d4, PSG
        move.w  d2, d4
        lsr.w   #4, d4
        andi.b  #0x3F, d4
        move.b  d4, PSG
        move.b  d3, d4
        andi.b  #3, d4
        ori.b   #0xE0, d4               | periodic noise, rate by note
        move.b  d4, PSG
        addq.w  #1, d3
        move.w  d3, d0
        lsl.w   #4, d0
        addi.w  #16, d0
        bra     next

| register, value pairs, 0 ends
voice:  .byte   0x22, 0x0C              | LFO on
        .byte   0xB0, 0x07, 0xB4, 0xF3  | channel 1: algorithm 7, AMS 3, PMS 3
        .byte   0x40, 0x7F, 0x44, 0x7F, 0x48, 0x7F, 0x4C, 0x00
        .byte   0x3C, 0x01, 0x5C, 0x1C, 0x6C, 0x85, 0x7C, 0x02, 0x8C, 0x26
        .byte   0xB1, 0x3C, 0xB5, 0xC0  | channel 2: algorithm 4, feedback 7
        .byte   0x31, 0x02, 0x35, 0x01, 0x39, 0x01, 0x3D, 0x01
        .byte   0x41, 0x20, 0x45, 0x10, 0x49, 0x28, 0x4D, 0x04
        .byte   0x51, 0x1F, 0x55, 0x1F, 0x59, 0x1F, 0x5D, 0x1F
        .byte   0x61, 0x04, 0x65, 0x04, 0x69, 0x04, 0x6D, 0x04
        .byte   0x81, 0x14, 0x85, 0x14, 0x89, 0x14, 0x8D, 0x14
        .byte   0
        .even
fnums:  .word   0x2000 + 617, 0x2000 + 693, 0x2000 + 778, 0x2000 + 824
        .word   0x2000 + 925, 0x2000 + 1038, 0x2000 + 1165, 0x2800 + 617
