| Drives the Z80's bus request (A11100) and reset (A11200) lines the way games
| do and records what it sees, bytes at FF0000:
|   +0 A11100 after a request with the reset held    +1 A11100 after the release
|   +2/+3 the Z80's count (high, low) when the bus was taken back after N1 loops
|   +4/+5 the count again after a wait with the bus held
|   +6 A11100 after a request made with the reset held again
|   +8/+9 the count when the reset was asserted, N3 loops after the bus was freed
|   +10 0x600D when done
| The Z80 program counts in HL and stores it at Z80 0x1000 in a loop.
        .macro  region_field
        .ascii  "U               "
        .endm
        .macro  backup_field
        .ascii  "            "
        .endm
        .equ    out, 0xFF0000
        .equ    N1, 200
        .equ    N2, 300
        .equ    N3, 100
        .include "md_header.inc"

start:
        move.w  #0x2700, sr
        lea     0xA11100, a1
        lea     0xA11200, a2
        move.w  #0x100, d2
        moveq   #0, d3

        move.w  d3, (a2)
        move.w  d2, (a1)
        move.b  (a1), out+0
        move.w  d2, (a2)
        move.b  (a1), out+1

        lea     z80code(pc), a0
        lea     0xA00000, a3
        moveq   #z80end-z80code-1, d0
1:      move.b  (a0)+, (a3)+
        dbra    d0, 1b

        move.w  d3, (a2)
        move.w  d3, (a1)
        move.w  d2, (a2)                | t0: the Z80 starts
        move.w  #N1-1, d0
2:      dbra    d0, 2b
        move.w  d2, (a1)                | t1: stopped here
        lea     bit0(pc), a4
        moveq   #0, d1
3:      move.b  (a1), d1
        move.b  0(a4,d1.w), d4
        bne.s   3b
        move.b  0xA01001, out+2
        move.b  0xA01000, out+3
        move.w  #N2-1, d0
4:      dbra    d0, 4b
        move.b  0xA01001, out+4
        move.b  0xA01000, out+5

        move.w  d3, (a1)                | t2: resumes here
        move.w  #N3-1, d0
5:      dbra    d0, 5b
        move.w  d3, (a2)                | t3: run up to here, then held
        move.w  d2, (a1)
        move.b  (a1), out+6
        move.w  d2, (a2)
        move.b  0xA01001, out+8
        move.b  0xA01000, out+9
        move.w  #0x600D, out+10
9:      bra.s   9b

on_hint:
on_vint:
        rte

z80code:
        .byte   0x21, 0x00, 0x00        | ld hl,0
        .byte   0x23                    | loop: inc hl
        .byte   0x22, 0x00, 0x10        | ld (0x1000),hl
        .byte   0x18, 0xFA              | jr loop
z80end:
        .even
bit0:
        .set    i, 0
        .rept   256
        .byte   i & 1
        .set    i, i + 1
        .endr
