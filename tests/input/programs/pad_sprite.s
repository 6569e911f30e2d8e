| A game of ours: an 8 x 8 white sprite on black that the pad of port A
| moves, one pixel per frame for each direction held (read with TH high:
| C B Right Left Down Up, 0 = pressed), as far as the picture's edges. Work RAM: FF0000 x, FF0002 y, in
| sprite coordinates (128, 128 is the picture's top left).
        .equ    VDP_DATA, 0xC00000
        .equ    VDP_CTRL, 0xC00004
        .equ    DATA_A, 0xA10003
        .equ    CTRL_A, 0xA10009
        .equ    pos_x, 0xFF0000
        .equ    pos_y, 0xFF0002
        .macro  region_field
        .ascii  "JUE             "
        .endm
        .macro  backup_field
        .ascii  "            "
        .endm
        .include "../../console/programs/md_header.inc"

start:
        move.w  #0x2700, sr
        lea     VDP_CTRL, a1
        lea     VDP_DATA, a2
        move.w  #0x8004, (a1)           | no line interrupt
        move.w  #0x8124, (a1)           | display off while setting up, frame interrupt, Mode 5
        move.w  #0x8230, (a1)           | plane A at 0xC000
        move.w  #0x832C, (a1)           | window at 0xB000
        move.w  #0x8407, (a1)           | plane B at 0xE000
        move.w  #0x8578, (a1)           | sprites at 0xF000
        move.w  #0x8700, (a1)           | backdrop: colour 0
        move.w  #0x8C81, (a1)           | 320 pixels
        move.w  #0x8D3F, (a1)           | horizontal scroll at 0xFC00
        move.w  #0x8F02, (a1)           | auto-increment 2
        move.l  #0xC0000000, (a1)       | colours 0 and 1: black, white
        move.w  #0x0000, (a2)
        move.w  #0x0EEE, (a2)
        move.l  #0x40200000, (a1)       | pattern 1: solid colour 1
        moveq   #7, d0
1:      move.l  #0x11111111, (a2)
        dbra    d0, 1b
        move.w  #128 + 100, pos_x
        move.w  #128 + 50, pos_y
        move.b  #0x40, DATA_A           | TH high, then an output
        move.b  #0x40, CTRL_A
        bsr.s   put_sprite
        move.w  #0x8164, (a1)           | display on
        move.w  #0x2000, sr
2:      bra.s   2b

on_vint:
        movem.l d0/a1-a2, -(sp)
        move.b  DATA_A, d0
        btst    #0, d0
        bne.s   3f
        cmpi.w  #128, pos_y             | it stops at the picture's edges
        beq.s   3f
        subq.w  #1, pos_y
3:      btst    #1, d0
        bne.s   4f
        cmpi.w  #128 + 224 - 8, pos_y
        beq.s   4f
        addq.w  #1, pos_y
4:      btst    #2, d0
        bne.s   5f
        cmpi.w  #128, pos_x
        beq.s   5f
        subq.w  #1, pos_x
5:      btst    #3, d0
        bne.s   6f
        cmpi.w  #128 + 320 - 8, pos_x
        beq.s   6f
        addq.w  #1, pos_x
6:      bsr.s   put_sprite
        movem.l (sp)+, d0/a1-a2
on_hint:
        rte

| Sprite 0: the position, one cell, no link, pattern 1.
put_sprite:
        lea     VDP_CTRL, a1
        lea     VDP_DATA, a2
        move.l  #0x70000003, (a1)       | VRAM write at 0xF000
        move.w  pos_y, (a2)
        move.w  #0x0000, (a2)
        move.w  #0x0001, (a2)
        move.w  pos_x, (a2)
        rts
