| A stand-in Game Genie ROM of ours (32 KB). It enters two codes, 0x600D at
| 0x000300 (enabled) and 0x7777 at 0x000302 (not enabled), reads registers
| back through the register view, and hands over to the game with MODE 0x0501
| from a stub in work RAM, since the game's ROM replaces its own at 000000.
| Found: FF0100 register 1 after a byte write of 0x12 (0x0013), FF0102
| register 4 read through a repeat of the block (0x600D), FF0104 a word of
| its own ROM after MODE 0 (0x6E6E).
        .include "cart_header.inc"

start:
        move.w  #0x2700, sr
        move.w  #0x0000, 0x000004       | code 0: address high, low, data
        move.w  #0x0300, 0x000006
        move.w  #0x600D, 0x000008
        move.w  #0x0000, 0x00000A       | code 1
        move.w  #0x0302, 0x00000C
        move.w  #0x7777, 0x00000E
        move.b  #0x12, 0x000003         | register 1, low byte
        move.w  #0x0200, 0x000040       | MODE, through the block's repeat
        move.w  0x000002, 0xFF0100
        move.w  0x000048, 0xFF0102
        move.w  #0x0000, 0x000000
        move.w  own_word, 0xFF0104
        lea     stub, a0
        lea     0xFF8000, a1
        moveq   #(stub_end - stub) / 2 - 1, d0
1:      move.w  (a0)+, (a1)+
        dbra    d0, 1b
        jmp     0xFF8000

stub:
        move.w  #0x0501, 0x000000       | game ROM in, codes applied, registers locked
        move.w  #0x0000, 0x000000       | ignored from now on
        movea.l 0x000000, sp
        movea.l 0x000004, a0
        jmp     (a0)
stub_end:

on_hint:
on_vint:
        rte

own_word:
        .word   0x6E6E
        .org    0x7FFE
        .word   0
