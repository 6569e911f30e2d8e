| Frame benchmark program: a 68000 at work for most of the frame and a Z80
| that never waits. Each frame the 68000 rewrites 24 rows of plane B through
| the data port, reading the HV counter and dividing after each, then waits
| for the frame interrupt, which scrolls both planes and rewrites 32 sprites;
| the Z80 streams a wave to the DAC at about 25 kHz over a held FM chord.
        .include "frame_header.inc"

        .equ    VDP_HV, 0xC00008
        .equ    NSPRITES, 32
        .equ    frame_count, RAM+0
        .equ    strip, RAM+2
        .equ    sum, RAM+4
        .equ    vint_seen, RAM+8

start:
        boot
        lea     z80_driver(pc), a0
        move.w  #z80_driver_end - z80_driver - 1, d0
        bsr     load_z80

        bsr     vdp_setup_plain

        move.l  #0xC0000000, (a5)       | palettes: a colour wheel
        moveq   #63, d0
        moveq   #0, d1
2:      move.w  d1, d2
        mulu.w  #0x0246, d2
        andi.w  #0x0EEE, d2
        move.w  d2, (a4)
        addq.w  #1, d1
        dbra    d0, 2b

        vram_write 0x20                 | tiles 1-16
        move.w  #16 * 8 - 1, d0
        move.l  #0x01234567, d1
3:      move.l  d1, (a4)
        ror.l   #4, d1
        eori.l  #0x11001100, d1
        dbra    d0, 3b

        vram_write 0xC000               | plane A: sparse tiles over plane B
        move.w  #64 * 32 - 1, d0
        moveq   #0, d1
4:      moveq   #0, d2
        move.w  d1, d3
        andi.w  #0x0B, d3
        bne.s   5f
        move.w  d1, d2
        lsr.w   #4, d2
        andi.w  #0x0F, d2
        addq.w  #1, d2
        ori.w   #0x2000, d2
5:      move.w  d2, (a4)
        addq.w  #1, d1
        dbra    d0, 4b

        move.w  #0x8164, (a5)           | display on, frame interrupt on
        move.w  #0x2300, sr

main_loop:
        moveq   #23, d7
work:
        move.w  strip, d1               | one row of plane B (0xE000), 64 cells
        addq.w  #1, d1
        andi.w  #31, d1
        move.w  d1, strip
        lsl.w   #7, d1
        addi.w  #0xE000, d1
        moveq   #0, d2
        move.w  d1, d2
        andi.w  #0x3FFF, d2
        swap    d2
        move.w  d1, d3
        rol.w   #2, d3
        andi.w  #3, d3
        or.w    d3, d2
        ori.l   #0x40000000, d2
        move.w  frame_count, d4
        move.w  #0x2700, sr             | the frame interrupt uses the ports too
        move.l  d2, (a5)
        moveq   #63, d0
6:      move.w  d0, d3
        add.w   d4, d3
        andi.w  #0x0F, d3
        addq.w  #1, d3
        ori.w   #0x4000, d3
        move.w  d3, (a4)
        dbra    d0, 6b
        move.w  #0x2300, sr

        move.w  VDP_HV, d0              | arithmetic on the beam position
        andi.l  #0xFFFF, d0
        addq.w  #1, d0
        move.l  sum, d1
        add.l   d0, d1
        divu.w  #7, d1
        mulu.w  #3, d1
        move.l  d1, sum
        dbra    d7, work
1:      tst.b   vint_seen
        beq.s   1b
        clr.b   vint_seen
        bra     main_loop

on_vint:
        movem.l d0-d6/a0-a1, -(sp)
        lea     VDP_CTRL, a0
        lea     VDP_DATA, a1
        addq.w  #1, frame_count
        move.w  frame_count, d0
        vram_write 0xFC00               | whole-screen scroll
        move.w  d0, d1
        neg.w   d1
        move.w  d1, (a1)
        move.w  d0, d1
        asr.w   #1, d1
        move.w  d1, (a1)
        move.l  #0x40000010, (a0)       | vertical scroll of plane B
        move.w  #0, (a1)
        move.w  d0, (a1)
        vram_write 0xF000
        moveq   #NSPRITES - 1, d3
        move.w  #0x0F00, d4
        move.w  #0x6000, d5
        bsr     circle_sprites
        st      vint_seen
        movem.l (sp)+, d0-d6/a0-a1
on_hint:
        rte

z80_driver:
        .incbin "frame_busy_z80.bin"
z80_driver_end:
        .balign 2
rom_end:
