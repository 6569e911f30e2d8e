| With a line and a frame interrupt both pending but disabled, enables the
| line interrupt and, in the very next instruction, the frame interrupt. Each
| handler appends its level to a log:
|   FF0000 entries logged (word), FF0002.. the levels, one byte each
|   FF0010 0x600D once the program has finished
        .macro  region_field
        .ascii  "U               "
        .endm
        .macro  backup_field
        .ascii  "            "
        .endm
        .include "md_header.inc"

start:
        move.w  #0x2700, sr
        lea     0xC00004, a0
        move.w  #0x8004, (a0)           | mode 5, line interrupt off
        move.w  #0x8144, (a0)           | display on, frame interrupt off
        move.w  #0x8A00, (a0)           | a line interrupt after every line
        lea     0xFF0000, a1
        clr.w   (a1)
        clr.w   0x10(a1)
        move.w  #0x2300, sr             | both levels above the mask once raised
0:      btst    #3, 1(a0)               | out of a vertical blank the start phase may leave us in,
        bne.s   0b
1:      btst    #3, 1(a0)               | then until the next one begins
        beq.s   1b
        move.w  #200, d0                | past the frame interrupt's raise
2:      dbra    d0, 2b
        move.w  #0x8014, (a0)           | line interrupt on: raised late
        move.w  #0x8164, (a0)           | frame interrupt on, from inside that raise
        move.w  #200, d0
3:      dbra    d0, 3b
        move.w  #0x2700, sr
        move.w  #0x600D, 0x10(a1)
4:      bra.s   4b

on_hint:
        move.w  (a1), d1
        move.b  #4, 2(a1, d1.w)
        addq.w  #1, (a1)
        rte

on_vint:
        move.w  (a1), d1
        move.b  #6, 2(a1, d1.w)
        addq.w  #1, (a1)
        rte
