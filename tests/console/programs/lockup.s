| Undecoded addresses, reached first by the Z80 and then by the 68000. Bytes
| at FF0000: +0 A11100 after the bus was requested (bit 0 clear: granted),
| +1 the Z80's byte at 0x1100 (0x55 once it got past its read of A10100),
| word +2 the number of the last 68000 step reached (4 when none halted).
        .macro  region_field
        .ascii  "U               "
        .endm
        .macro  backup_field
        .ascii  "            "
        .endm
        .equ    out, 0xFF0000
        .include "md_header.inc"

start:
        move.w  #0x2700, sr
        lea     0xA11100, a1
        lea     0xA11200, a2
        move.w  #0x100, d2
        moveq   #0, d3
        move.w  d2, (a1)
        move.w  d2, (a2)
        lea     z80code(pc), a0
        lea     0xA00000, a3
        moveq   #z80end-z80code-1, d0
1:      move.b  (a0)+, (a3)+
        dbra    d0, 1b
        move.w  d3, (a2)
        move.w  d3, (a1)
        move.w  d2, (a2)
        move.w  #999, d0
2:      dbra    d0, 2b
        move.w  d2, (a1)
        move.b  (a1), out+0
        move.w  d2, (a2)
        move.b  0xA01100, out+1

        move.w  #1, out+2
        move.w  d0, 0xA15100            | undecoded I/O block
        move.w  #2, out+2
        move.b  0xC00010, d0            | PSG read
        move.w  #3, out+2
        move.w  0x900000, d0            | unmapped slot
        move.w  #4, out+2
9:      bra.s   9b

on_hint:
on_vint:
        rte

| The window on A10000 (address bits 15-23 written one by one), a read of the
| undecoded A10100, then 0x55 at 0x1100.
z80code:
        .byte   0x21, 0x00, 0x60        | ld hl,0x6000
        .byte   0x36, 0x00, 0x36, 0x01, 0x36, 0x00, 0x36, 0x00, 0x36, 0x00
        .byte   0x36, 0x00, 0x36, 0x01, 0x36, 0x00, 0x36, 0x01   | ld (hl),n x9
        .byte   0x3A, 0x00, 0x81        | ld a,(0x8100)
        .byte   0x3E, 0x55              | ld a,0x55
        .byte   0x32, 0x00, 0x11        | ld (0x1100),a
        .byte   0x18, 0xFE              | jr $
z80end:
        .even
