| Frame benchmark program: a Z80 left in a jump to itself (a development kit's
| sound stub) and a 68000 that waits for the frame by polling the VDP status.
| Each frame it moves 80 sprites, rebuilds a line-scroll table
| and sends both by DMA; a line interrupt every eight lines changes the
| backdrop colour; FM notes are written with the Z80's bus held, PSG notes
| straight to the port. Both planes are full of tiles, the window covers the
| top two rows.
        .include "frame_header.inc"

        .equ    NSPRITES, 80
        .equ    sprite_pos, RAM+0x100   | NSPRITES x (x, y, dx, dy)
        .equ    sprite_table, RAM+0x800 | NSPRITES x 8 bytes, sent by DMA
        .equ    hscroll_table, RAM+0xC00 | 224 x (plane A, plane B)
        .equ    frame_count, RAM+0
        .equ    hint_count, RAM+2

start:
        boot
        lea     z80_stub(pc), a0
        moveq   #z80_stub_end - z80_stub - 1, d0
        bsr     load_z80
        lea     fm_patch(pc), a0
        moveq   #(fm_patch_end - fm_patch) / 2 - 1, d0
        bsr     fm_table

        lea     vdp_init(pc), a0
        moveq   #(vdp_init_end - vdp_init) / 2 - 1, d0
        bsr     vdp_setup

        bsr     fill_planes
        vram_write 0xB000
        move.w  #64 * 2 - 1, d0
6:      move.w  #0x8005, (a4)
        dbra    d0, 6b

        | sprite start positions and speeds
        lea     sprite_pos, a0
        moveq   #NSPRITES - 1, d0
        moveq   #0, d1
7:      move.w  d1, d2
        mulu.w  #37, d2
        andi.w  #0xFF, d2
        addi.w  #16, d2
        move.w  d2, (a0)+               | x
        move.w  d1, d2
        lsr.w   #2, d2
        mulu.w  #10, d2
        addi.w  #8, d2
        move.w  d2, (a0)+               | y: four to a band, twenty bands
        move.w  d1, d2
        andi.w  #3, d2
        addq.w  #1, d2
        btst    #0, d1
        beq.s   8f
        neg.w   d2
8:      move.w  d2, (a0)+               | dx
        move.w  #1, d2
        btst    #1, d1
        beq.s   9f
        neg.w   d2
9:      move.w  d2, (a0)+               | dy
        addq.w  #1, d1
        dbra    d0, 7b

        move.w  #0x8174, (a5)           | display on, frame interrupt on, DMA on
        move.w  #0x2300, sr

main_loop:
        bsr     wait_frame
        bsr     send_tables
        bsr     music
        bsr     move_sprites
        bsr     make_hscroll
        addq.w  #1, frame_count
        bra.s   main_loop

| Out of the blanking of the last frame, then into the next one.
wait_frame:
1:      move.w  (a5), d0
        btst    #3, d0
        bne.s   1b
2:      move.w  (a5), d0
        btst    #3, d0
        beq.s   2b
        rts

send_tables:
        move.l  #0x94009300 + (NSPRITES * 4 & 0xFF) + ((NSPRITES * 4 >> 8) << 16), (a5)
        move.l  #0x96009500 + ((sprite_table >> 1) & 0xFF) + (((sprite_table >> 9) & 0xFF) << 16), (a5)
        move.w  #0x9700 + ((sprite_table >> 17) & 0x7F), (a5)
        move.l  #0x70000083, (a5)       | VRAM 0xF000, DMA
        move.l  #0x94019300 + (448 & 0xFF), (a5)
        move.l  #0x96009500 + ((hscroll_table >> 1) & 0xFF) + (((hscroll_table >> 9) & 0xFF) << 16), (a5)
        move.w  #0x9700 + ((hscroll_table >> 17) & 0x7F), (a5)
        move.l  #0x7C000083, (a5)       | VRAM 0xFC00, DMA
        clr.w   hint_count
        rts

| Every eighth frame a new FM note on channel 1; every frame a PSG tone.
music:
        move.w  frame_count, d0
        move.w  d0, d1
        andi.w  #0x3F, d1
        move.b  d1, d2
        ori.b   #0x80, d2
        move.b  d2, PSG                 | tone 0, low bits
        lsr.w   #2, d1
        move.b  d1, PSG                 | high bits
        move.b  #0x94, PSG              | volume
        andi.w  #7, d0
        bne.s   2f
        move.w  frame_count, d0
        lsr.w   #3, d0
        andi.w  #7, d0
        add.w   d0, d0
        move.w  notes(pc, d0.w), d1
        move.w  #0x100, Z80_BUSREQ
1:      btst    #0, Z80_BUSREQ
        bne.s   1b
        move.b  #0x28, YM_ADDR0
        move.b  #0x00, YM_DATA0         | key off
        move.b  #0xA4, YM_ADDR0
        move.w  d1, d2
        lsr.w   #8, d2
        move.b  d2, YM_DATA0
        move.b  #0xA0, YM_ADDR0
        move.b  d1, YM_DATA0
        move.b  #0x28, YM_ADDR0
        move.b  #0xF0, YM_DATA0         | key on
        move.w  #0, Z80_BUSREQ
2:      rts
notes:  .word   0x2287, 0x22D3, 0x2302, 0x2359, 0x23BE, 0x2359, 0x2302, 0x22D3

move_sprites:
        lea     sprite_pos, a0
        lea     sprite_table, a1
        moveq   #NSPRITES - 1, d0
        moveq   #1, d3                  | link
1:      movem.w (a0), d1-d2/d4-d5
        add.w   d4, d1
        cmpi.w  #320 - 16, d1
        bls.s   2f
        neg.w   d4
        add.w   d4, d1
        add.w   d4, d1
2:      add.w   d5, d2
        cmpi.w  #224 - 16, d2
        bls.s   3f
        neg.w   d5
        add.w   d5, d2
        add.w   d5, d2
3:      movem.w d1-d2/d4-d5, (a0)
        addq.l  #8, a0
        addi.w  #128, d2
        move.w  d2, (a1)+               | y
        move.w  d3, d2
        cmpi.w  #NSPRITES, d2
        bne.s   4f
        moveq   #0, d2
4:      ori.w   #0x0500, d2             | 2 x 2 cells
        move.w  d2, (a1)+
        move.w  d3, d2
        andi.w  #7, d2
        addq.w  #1, d2
        ori.w   #0x4000, d2             | palette 2
        move.w  d2, (a1)+
        addi.w  #128, d1
        move.w  d1, (a1)+               | x
        addq.w  #1, d3
        dbra    d0, 1b
        rts

| A wave across the lines: plane A scrolls left, plane B bends.
make_hscroll:
        lea     hscroll_table, a0
        move.w  frame_count, d1
        move.w  d1, d2
        neg.w   d2
        move.w  #223, d0
1:      move.w  d2, (a0)+
        move.w  d1, d3
        andi.w  #0x1F, d3
        cmpi.w  #0x10, d3
        bcs.s   2f
        eori.w  #0x1F, d3
2:      move.w  d3, (a0)+
        addq.w  #1, d1
        dbra    d0, 1b
        rts

on_hint:
        move.l  d0, -(sp)
        addq.w  #1, hint_count
        move.w  hint_count, d0
        move.l  #0xC0000000, VDP_CTRL
        andi.w  #0x0E0E, d0
        move.w  d0, VDP_DATA
        move.l  (sp)+, d0
on_vint:
        rte

vdp_init:
        .word   0x8014                  | line interrupt on
        .word   0x8134                  | display off, frame interrupt and DMA on
        .word   0x8230                  | plane A 0xC000
        .word   0x832C                  | window 0xB000
        .word   0x8407                  | plane B 0xE000
        .word   0x8578                  | sprites 0xF000
        .word   0x8700
        .word   0x8A07                  | line interrupt every eight lines
        .word   0x8B03                  | line scrolling
        .word   0x8C81                  | 320 pixels
        .word   0x8D3F                  | line-scroll table 0xFC00
        .word   0x8F02
        .word   0x9001                  | 64 x 32 cells
        .word   0x9100
        .word   0x9202                  | window: the top two rows
vdp_init_end:

fm_patch:
        .byte   0x22, 0x00, 0x27, 0x00, 0x28, 0x00
        .byte   0x30, 0x71, 0x34, 0x0D, 0x38, 0x33, 0x3C, 0x01
        .byte   0x40, 0x23, 0x44, 0x2D, 0x48, 0x26, 0x4C, 0x00
        .byte   0x50, 0x5F, 0x54, 0x99, 0x58, 0x5F, 0x5C, 0x94
        .byte   0x60, 0x05, 0x64, 0x05, 0x68, 0x05, 0x6C, 0x07
        .byte   0x70, 0x02, 0x74, 0x02, 0x78, 0x02, 0x7C, 0x02
        .byte   0x80, 0x11, 0x84, 0x11, 0x88, 0x11, 0x8C, 0xA6
        .byte   0xB0, 0x32, 0xB4, 0xC0
fm_patch_end:

z80_stub:
        .byte   0xF3                    | di
        .byte   0x18, 0xFE              | jr $
z80_stub_end:
        .balign 2
rom_end:
