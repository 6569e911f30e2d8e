| Quendel demo cartridge: two scrolling planes, a colour-cycling backdrop and
| sixteen bouncing sprites, all driven from the vertical interrupt, and a
| short tune on three FM channels with PSG hi-hats, one step every 8 frames.

        .equ    VDP_DATA,   0xC00000
        .equ    VDP_CTRL,   0xC00004
        .equ    IO_VERSION, 0xA10001
        .equ    TMSS_REG,   0xA14000
        .equ    RAM,        0xFF0000

        .equ    PLANE_A,    0xC000
        .equ    PLANE_B,    0xE000
        .equ    SPRITES,    0xF000
        .equ    HSCROLL,    0xFC00
        .equ    NSPRITES,   16

        | work RAM variables
        .equ    frame_count, RAM+0
        .equ    vblank_seen, RAM+4
        .equ    sprite_pos,  RAM+0x100      | NSPRITES x (x, y, dx, dy) words
        .equ    music_frame, RAM+0x10       | frames since the last step
        .equ    music_step,  RAM+0x12       | step of the tune, 0-31
        .equ    hat_volume,  RAM+0x14       | PSG noise attenuation, rising to 15

        .equ    FM_ADDR,    0xA04000
        .equ    FM_DATA,    0xA04001
        .equ    PSG,        0xC00011
        .equ    Z80_BUSREQ, 0xA11100
        .equ    Z80_RESET,  0xA11200
        .equ    STEP_FRAMES, 8

        .macro  vram_write addr
        move.l  #(0x40000000 + (((\addr) & 0x3FFF) << 16) + ((\addr) >> 14)), VDP_CTRL
        .endm

        .text
| 68000 vector table
        .long   0x00FFFE00              | initial stack pointer
        .long   start                   | reset
        .rept   23
        .long   trap_loop               | bus error .. spurious (vectors 2-24)
        .endr
        .long   trap_loop               | level 1
        .long   trap_loop               | level 2 (external)
        .long   trap_loop               | level 3
        .long   hblank                  | level 4 (line interrupt)
        .long   trap_loop               | level 5
        .long   vblank                  | level 6 (frame interrupt)
        .long   trap_loop               | level 7
        .rept   32
        .long   trap_loop               | TRAP #0-15 and reserved
        .endr

| cartridge header
        .org    0x100
        .ascii  "SEGA MEGA DRIVE "
        .ascii  "(C)QUEN 2026.DEC"
        .ascii  "QUENDEL DEMO                                    "
        .ascii  "QUENDEL DEMO                                    "
        .ascii  "GM 00000001-00"
        .word   0                       | checksum (patched at build time)
        .ascii  "J               "
        .long   0x00000000, rom_end - 1 | ROM range
        .long   0x00FF0000, 0x00FFFFFF  | RAM range
        .ascii  "            "          | no backup RAM
        .ascii  "            "          | modem
        .ascii  "                                        "
        .ascii  "JUE             "

        .org    0x200
start:
        move.w  #0x2700, sr
        move.b  IO_VERSION, d0          | consoles with the start-up lock want "SEGA"
        andi.b  #0x0F, d0
        beq.s   1f
        move.l  #0x53454741, TMSS_REG
1:      lea     RAM, a0                 | clear work RAM
        move.w  #0x3FFF, d0
2:      clr.l   (a0)+
        dbra    d0, 2b

        lea     VDP_CTRL, a1
        lea     VDP_DATA, a2
        move.w  (a1), d0                | clear a pending command half
        lea     vdp_init(pc), a0
        moveq   #vdp_init_end - vdp_init - 1, d1
        lsr.w   #1, d1
3:      move.w  (a0)+, (a1)
        dbra    d1, 3b

        | clear the whole VRAM
        vram_write 0
        move.w  #0x7FFF, d0
4:      move.w  #0, (a2)
        dbra    d0, 4b

        | palettes
        move.l  #0xC0000000, (a1)
        lea     palette(pc), a0
        moveq   #(palette_end - palette) / 2 - 1, d0
5:      move.w  (a0)+, (a2)
        dbra    d0, 5b

        | vertical scroll 0 for both planes
        move.l  #0x40000010, (a1)
        move.l  #0, (a2)

        | tiles 1-4
        vram_write 0x20
        lea     tiles(pc), a0
        move.w  #(tiles_end - tiles) / 2 - 1, d0
6:      move.w  (a0)+, (a2)
        dbra    d0, 6b

        | plane B: a checkerboard of tiles 1 and 2 (palette 0)
        vram_write PLANE_B
        moveq   #0, d2                  | row
7:      moveq   #0, d3                  | column
8:      move.w  d2, d4
        add.w   d3, d4
        andi.w  #1, d4
        addq.w  #1, d4
        move.w  d4, (a2)
        addq.w  #1, d3
        cmpi.w  #64, d3
        bne.s   8b
        addq.w  #1, d2
        cmpi.w  #32, d2
        bne.s   7b

        | plane A: diagonal bands of tile 3 (palette 1, high priority) over transparent tiles
        vram_write PLANE_A
        moveq   #0, d2
9:      moveq   #0, d3
10:     move.w  d3, d4
        sub.w   d2, d4
        andi.w  #7, d4
        cmpi.w  #2, d4
        bcc.s   11f
        move.w  #0xA003, (a2)
        bra.s   12f
11:     move.w  #0, (a2)
12:     addq.w  #1, d3
        cmpi.w  #64, d3
        bne.s   10b
        addq.w  #1, d2
        cmpi.w  #32, d2
        bne.s   9b

        | sprite start positions and speeds
        lea     sprite_pos, a0
        moveq   #NSPRITES - 1, d0
        moveq   #0, d1
13:     move.w  d1, d2
        mulu.w  #17, d2                 | all inside the bounce box (x 0-304, y 0-208)
        addi.w  #24, d2
        move.w  d2, (a0)+               | x
        move.w  d1, d2
        mulu.w  #11, d2
        addi.w  #24, d2
        move.w  d2, (a0)+               | y
        move.w  d1, d2
        andi.w  #3, d2
        addq.w  #1, d2
        btst    #0, d1
        beq.s   14f
        neg.w   d2
14:     move.w  d2, (a0)+               | dx
        move.w  d1, d2
        lsr.w   #2, d2
        addq.w  #1, d2
        btst    #1, d1
        beq.s   15f
        neg.w   d2
15:     move.w  d2, (a0)+               | dy
        addq.w  #1, d1
        dbra    d0, 13b

        bsr     music_init
        move.w  #0x8174, (a1)           | display on, frame interrupt on, Mode 5
        move.w  #0x2300, sr

main_loop:
        tst.b   vblank_seen
        beq.s   main_loop
        clr.b   vblank_seen
        bsr     move_sprites
        bsr     music_tick
        bra.s   main_loop

| The 68000 writes the YM2612 itself: it takes the Z80's bus for good (the
| Z80 stays idle) and loads three voices.
music_init:
        move.w  #0x100, Z80_BUSREQ
        move.w  #0x100, Z80_RESET
1:      btst    #0, Z80_BUSREQ
        bne.s   1b
        lea     fm_voices(pc), a0
2:      move.b  (a0)+, d0
        beq.s   3f
        move.b  d0, FM_ADDR
        move.b  (a0)+, FM_DATA
        bra.s   2b
3:      move.b  #0x9F, PSG              | PSG tones silent
        move.b  #0xBF, PSG
        move.b  #0xDF, PSG
        move.b  #0xFF, PSG
        move.w  #15, hat_volume
        move.w  #STEP_FRAMES - 1, music_frame
        rts

| Once a frame: the hi-hat fades; every STEP_FRAMES frames the next row of the
| tune: per FM channel a note (block << 4 | semitone), 0 to hold, 0x0F to
| stop; then a hi-hat when the fourth byte is set.
music_tick:
        move.w  hat_volume, d0
        cmpi.w  #15, d0
        bcc.s   1f
        addq.w  #1, d0
        move.w  d0, hat_volume
        ori.b   #0xF0, d0
        move.b  d0, PSG
1:      addq.w  #1, music_frame
        cmpi.w  #STEP_FRAMES, music_frame
        bcs     9f
        clr.w   music_frame
        move.w  music_step, d1
        addq.w  #1, d1
        andi.w  #31, d1
        move.w  d1, music_step
        lea     tune(pc), a0
        lsl.w   #2, d1
        adda.w  d1, a0
        moveq   #0, d2                  | channel
2:      move.b  (a0)+, d0
        beq.s   5f
        move.b  #0x28, FM_ADDR          | key off
        move.b  d2, FM_DATA
        cmpi.b  #0x0F, d0
        beq.s   5f
        moveq   #0, d3
        move.b  d0, d3
        andi.w  #0x0F, d3
        add.w   d3, d3
        lea     semitones(pc), a1
        move.w  0(a1,d3.w), d3          | fnum
        lsr.b   #1, d0
        andi.b  #0x38, d0               | block << 3
        move.w  d3, d4
        lsr.w   #8, d4
        or.b    d4, d0
        move.b  #0xA4, d4
        add.b   d2, d4
        move.b  d4, FM_ADDR
        move.b  d0, FM_DATA
        subq.b  #4, d4
        move.b  d4, FM_ADDR
        move.b  d3, FM_DATA
        move.b  #0x28, FM_ADDR          | key on
        move.b  d2, d4
        ori.b   #0xF0, d4
        move.b  d4, FM_DATA
5:      addq.b  #1, d2
        cmpi.b  #3, d2
        bne.s   2b
        tst.b   (a0)
        beq.s   9f
        move.b  #0xE5, PSG              | white noise, rate 1: the hi-hat
        move.b  #0xF0, PSG
        clr.w   hat_volume
9:      rts

| The frame interrupt only writes the VDP, so the picture changes at a steady
| rate whatever the main loop does.
vblank:
        movem.l d0-d4/a0-a2, -(sp)
        lea     VDP_CTRL, a1
        lea     VDP_DATA, a2
        addq.l  #1, frame_count
        move.l  frame_count, d0

        | horizontal scroll: plane A left, plane B right at half speed
        vram_write HSCROLL
        move.w  d0, d1
        neg.w   d1
        move.w  d1, (a2)
        move.w  d0, d1
        lsr.w   #1, d1
        move.w  d1, (a2)

        | vertical scroll of plane B bobs up and down
        move.l  #0x40020010, (a1)
        move.w  d0, d1
        andi.w  #0x3F, d1
        cmpi.w  #0x20, d1
        bcs.s   1f
        eori.w  #0x3F, d1
1:      move.w  d1, (a2)

        | backdrop colour cycles through the blues
        move.l  #0xC0000000, (a1)
        move.w  d0, d1
        lsr.w   #2, d1
        andi.w  #0x0E, d1
        lsl.w   #8, d1
        move.w  d1, (a2)

        | sprite attribute table
        vram_write SPRITES
        lea     sprite_pos, a0
        moveq   #0, d2                  | link
        moveq   #NSPRITES - 1, d3
2:      move.w  2(a0), d1
        addi.w  #128, d1
        move.w  d1, (a2)                | y
        addq.w  #1, d2
        cmpi.w  #NSPRITES, d2
        bne.s   3f
        moveq   #0, d2
3:      move.w  d2, d1
        ori.w   #0x0500, d1             | 2 x 2 cells
        move.w  d1, (a2)
        move.w  #0xC004, (a2)           | tile 4, palette 2, high priority
        move.w  (a0), d1
        addi.w  #128, d1
        move.w  d1, (a2)                | x
        addq.l  #8, a0
        dbra    d3, 2b

        st      vblank_seen
        movem.l (sp)+, d0-d4/a0-a2
hblank:
        rte

move_sprites:
        lea     sprite_pos, a0
        moveq   #NSPRITES - 1, d0
1:      move.w  (a0), d1
        add.w   4(a0), d1
        cmpi.w  #304, d1
        bls.s   2f
        neg.w   4(a0)
        add.w   4(a0), d1
        add.w   4(a0), d1
2:      move.w  d1, (a0)
        move.w  2(a0), d1
        add.w   6(a0), d1
        cmpi.w  #208, d1
        bls.s   3f
        neg.w   6(a0)
        add.w   6(a0), d1
        add.w   6(a0), d1
3:      move.w  d1, 2(a0)
        addq.l  #8, a0
        dbra    d0, 1b
        rts

trap_loop:
        bra.s   trap_loop

| register, value pairs (bank 0: channels 1-3), 0 ends
fm_voices:
        .byte   0x22, 0x00, 0x27, 0x00, 0x2B, 0x00
        | channel 1, lead: algorithm 4 (two pairs), a little feedback
        .byte   0xB0, 0x24, 0xB4, 0xC0
        .byte   0x30, 0x01, 0x34, 0x02, 0x38, 0x01, 0x3C, 0x01
        .byte   0x40, 0x22, 0x44, 0x30, 0x48, 0x0C, 0x4C, 0x0C
        .byte   0x50, 0x1F, 0x54, 0x1F, 0x58, 0x1F, 0x5C, 0x1F
        .byte   0x60, 0x08, 0x64, 0x08, 0x68, 0x06, 0x6C, 0x06
        .byte   0x70, 0x02, 0x74, 0x02, 0x78, 0x02, 0x7C, 0x02
        .byte   0x80, 0x25, 0x84, 0x25, 0x88, 0x27, 0x8C, 0x27
        | channel 2, chords: algorithm 7, a soft organ
        .byte   0xB1, 0x07, 0xB5, 0xC0
        .byte   0x31, 0x01, 0x35, 0x02, 0x39, 0x04, 0x3D, 0x01
        .byte   0x41, 0x30, 0x45, 0x34, 0x49, 0x38, 0x4D, 0x24
        .byte   0x51, 0x14, 0x55, 0x14, 0x59, 0x14, 0x5D, 0x14
        .byte   0x61, 0x02, 0x65, 0x02, 0x69, 0x02, 0x6D, 0x02
        .byte   0x81, 0x15, 0x85, 0x15, 0x89, 0x15, 0x8D, 0x15
        | channel 3, bass: algorithm 0 with feedback
        .byte   0xB2, 0x30, 0xB6, 0xC0
        .byte   0x32, 0x00, 0x36, 0x01, 0x3A, 0x00, 0x3E, 0x01
        .byte   0x42, 0x24, 0x46, 0x20, 0x4A, 0x18, 0x4E, 0x06
        .byte   0x52, 0x1F, 0x56, 0x1F, 0x5A, 0x1F, 0x5E, 0x1F
        .byte   0x62, 0x0A, 0x66, 0x0A, 0x6A, 0x0A, 0x6E, 0x08
        .byte   0x82, 0x36, 0x86, 0x36, 0x8A, 0x36, 0x8E, 0x38
        .byte   0
        .even

| fnum of C to B in any block (block 4: C4 261.6 Hz to B4 493.9 Hz)
semitones:
        .word   644, 682, 723, 766, 811, 859, 910, 964, 1021, 1083, 1147, 1215

| 32 rows of lead, chord, bass, hi-hat: A minor, F, C, G
        .equ    C, 0
        .equ    E, 4
        .equ    F, 5
        .equ    G, 7
        .equ    A, 9
        .equ    B, 11
tune:
        .byte   0x40+A, 0x40+C, 0x20+A, 1,  0x50+C, 0, 0, 0,  0x50+E, 0, 0x30+A, 1,  0x50+C, 0, 0, 0
        .byte   0x40+A, 0, 0x20+A, 1,  0x50+C, 0, 0, 0,  0x50+E, 0, 0x30+A, 1,  0x50+A, 0, 0, 1
        .byte   0x50+F, 0x40+F, 0x20+F, 1,  0x50+C, 0, 0, 0,  0x40+A, 0, 0x30+F, 1,  0x50+C, 0, 0, 0
        .byte   0x50+F, 0, 0x20+F, 1,  0x50+A, 0, 0, 0,  0x50+F, 0, 0x30+F, 1,  0x50+C, 0, 0, 1
        .byte   0x50+E, 0x40+E, 0x20+C, 1,  0x50+C, 0, 0, 0,  0x40+G, 0, 0x30+C, 1,  0x50+C, 0, 0, 0
        .byte   0x50+E, 0, 0x20+C, 1,  0x50+G, 0, 0, 0,  0x50+E, 0, 0x30+C, 1,  0x50+C, 0, 0, 1
        .byte   0x50+G, 0x40+B, 0x20+G, 1,  0x50+B, 0, 0, 0,  0x50+G, 0, 0x30+G, 1,  0x50+B, 0, 0, 0
        .byte   0x50+G, 0, 0x20+G, 1,  0x50+B, 0, 0, 0,  0x60+C, 0, 0x30+G, 1,  0x50+B, 0x0F, 0x0F, 1
        .even

vdp_init:
        .word   0x8004                  | no line interrupt
        .word   0x8134                  | display off while loading, frame interrupt on, Mode 5
        .word   0x8230                  | plane A at 0xC000
        .word   0x832C                  | window at 0xB000
        .word   0x8407                  | plane B at 0xE000
        .word   0x8578                  | sprites at 0xF000
        .word   0x8700                  | backdrop: palette 0, colour 0
        .word   0x8AFF
        .word   0x8B00                  | full-screen scrolling
        .word   0x8C81                  | 320 pixels
        .word   0x8D3F                  | horizontal scroll table at 0xFC00
        .word   0x8F02                  | auto-increment 2
        .word   0x9001                  | 64 x 32 cell planes
        .word   0x9100
        .word   0x9200
vdp_init_end:

palette:
        | palette 0: backdrop and checkerboard
        .word   0x0400, 0x0000, 0x0222, 0x0444, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
        | palette 1: bands
        .word   0x0000, 0x00EE, 0x008E, 0x004A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
        | palette 2: the ball
        .word   0x0000, 0x0006, 0x000E, 0x0AEE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
palette_end:

tiles:
        | tile 1: dark with a light dot pattern (colours 1 and 3)
        .long   0x11111111, 0x13111131, 0x11111111, 0x11111111
        .long   0x11111111, 0x11111111, 0x13111131, 0x11111111
        | tile 2: mid grey (colour 2) with a border of colour 1
        .long   0x22222222, 0x21111112, 0x21222212, 0x21222212
        .long   0x21222212, 0x21222212, 0x21111112, 0x22222222
        | tile 3: a striped band (palette 1 colours 1-3)
        .long   0x11111111, 0x22222222, 0x33333333, 0x22222222
        .long   0x11111111, 0x22222222, 0x33333333, 0x22222222
        | tiles 4-7: a 16 x 16 ball, column-major cells (palette 2)
        .long   0x00000111, 0x00011222, 0x00122222, 0x01222233
        .long   0x01222333, 0x12223333, 0x12223333, 0x12222333
        .long   0x12222233, 0x12222222, 0x01222222, 0x01222222
        .long   0x00122222, 0x00011222, 0x00000111, 0x00000000
        .long   0x11100000, 0x22211000, 0x22222100, 0x22222210
        .long   0x22222210, 0x22222221, 0x22222221, 0x22222221
        .long   0x22222221, 0x22222221, 0x22222210, 0x22222210
        .long   0x22222100, 0x22211000, 0x11100000, 0x00000000
tiles_end:

        .balign 2
rom_end:
