| Port probe: after every frame interrupt it plays the port script that the
| test puts into the image at SCRIPT and stores what it reads into that
| frame's record. A script is a list of byte commands, ended by 0:
|   1 r v   write v to I/O register r (A10001 + 2r)
|   2 r     read I/O register r into the record
|   3 n     wait until the V counter has changed n times
|   4 r v   write v to VDP register r
|   5       the HV counter into the record (2 bytes, high first)
|   6       the external interrupts taken (low byte) and the HV counter the
|           last one read (2 bytes) into the record
|   7 v     the word v (one byte) written to the J-Cart's pads at 0x380000
|   8       the J-Cart's word into the record (2 bytes)
| A Z80 program put at Z80_IMAGE (first byte not 0) is started first.
| Work RAM: FF0000 frame interrupts taken (word), FF0002 external interrupts
| (word), FF0004 their last HV counter, FF0100 + 64 x (frame & 31) the
| record of that frame.
        .equ    IO, 0xA10001
        .equ    VDP_CTRL, 0xC00004
        .equ    VDP_HV, 0xC00008
        .equ    SCRIPT, 0x1000
        .equ    Z80_IMAGE, 0x2000
        .equ    Z80_SIZE, 0x2000
        .equ    frames, 0xFF0000
        .equ    ext_count, 0xFF0002
        .equ    ext_hv, 0xFF0004
        .equ    records, 0xFF0100
        .equ    JCART, 0x380000
        .set    EXT_INTERRUPT, 1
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
        lea     VDP_HV, a5
        lea     IO, a4
        move.w  #0x8004, (a1)           | no line interrupt, HV counter running
        move.w  #0x8164, (a1)           | display on, frame interrupt on, Mode 5
        move.w  #0x8C81, (a1)           | 320 pixels
        tst.b   Z80_IMAGE
        beq.s   ready
        move.w  #0x100, 0xA11100        | bus request
        move.w  #0x100, 0xA11200        | reset released: the bus can be granted
1:      btst    #0, 0xA11100
        bne.s   1b
        lea     Z80_IMAGE, a0
        lea     0xA00000, a2
        move.w  #Z80_SIZE - 1, d0
2:      move.b  (a0)+, (a2)+
        dbra    d0, 2b
        move.w  #0x000, 0xA11200        | reset, bus handed back, reset released:
        move.w  #0x000, 0xA11100        | the Z80 starts from its address 0
        move.w  #0x100, 0xA11200
ready:
        moveq   #0, d7                  | frames handled
        move.w  #0x2000, sr
wait:   cmp.w   frames, d7
        beq.s   wait
        move.w  frames, d7
        move.w  d7, d0
        subq.w  #1, d0
        andi.w  #31, d0
        lsl.w   #6, d0
        lea     records, a3
        adda.w  d0, a3
        lea     SCRIPT, a0
play:   moveq   #0, d0
        moveq   #0, d1
        move.b  (a0)+, d0
        beq.s   wait
        subq.b  #1, d0
        beq.s   io_write
        subq.b  #1, d0
        beq.s   io_read
        subq.b  #1, d0
        beq.s   lines
        subq.b  #1, d0
        beq.s   vdp_reg
        subq.b  #1, d0
        beq.s   hv
        subq.b  #1, d0
        beq.s   ext
        subq.b  #1, d0
        beq.s   jcart_write
        subq.b  #1, d0
        beq.s   jcart_read
        bra.s   wait                    | an unknown command ends the frame's script

io_write:
        move.b  (a0)+, d1
        add.w   d1, d1
        move.b  (a0)+, (a4, d1.w)
        bra.s   play
io_read:
        move.b  (a0)+, d1
        add.w   d1, d1
        move.b  (a4, d1.w), (a3)+
        bra.s   play
lines:
        move.b  (a0)+, d1
        bra.s   4f
3:      move.b  (a5), d2
5:      cmp.b   (a5), d2
        beq.s   5b
4:      dbra    d1, 3b
        bra.s   play
vdp_reg:
        move.b  (a0)+, d1
        lsl.w   #8, d1
        move.b  (a0)+, d1
        ori.w   #0x8000, d1
        move.w  d1, (a1)
        bra.s   play
hv:
        move.w  (a5), d1
        bsr.s   put_word
        bra.s   play
ext:
        move.b  ext_count + 1, (a3)+
        move.w  ext_hv, d1
        bsr.s   put_word
        bra     play

jcart_write:
        move.b  (a0)+, d1
        move.w  d1, JCART
        bra     play
jcart_read:
        move.w  JCART, d1
        bsr.s   put_word
        bra     play

put_word:
        ror.w   #8, d1
        move.b  d1, (a3)+
        ror.w   #8, d1
        move.b  d1, (a3)+
        rts

on_vint:
        addq.w  #1, frames
        rte
on_ext:
        move.w  VDP_HV, ext_hv
        addq.w  #1, ext_count
        rte
on_hint:
        rte
