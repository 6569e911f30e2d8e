| Arithmetic workout for the 68000 interpreter: each step leaves its results
| at the next place of the table at 0xFF0000 (a5), then the program stops.
| Any exception lands in `fault`, which leaves 0xDEAD at 0xFF0100.
        .text
        .long   0x00FFFE00, start
        .rept   62
        .long   fault
        .endr

start:  lea     0xFF0000, a5

| Eight-digit decimal sum 12345678 + 87654322 = 1_00000000, byte by byte
| from the low end; the chain keeps Z set because every byte is zero.
        lea     bcd_a+4(pc), a0
        lea     0xFF0200+4, a1
        move.l  bcd_b(pc), 0xFF0200
        moveq   #3, d0
        move    #4, ccr                 | Z set, X clear
bcd:    abcd    -(a0), -(a1)
        dbra    d0, bcd
        move    sr, d1
        move.l  0xFF0200, (a5)+
        move.w  d1, (a5)+

| 0x00000001_00000000 - 0x00000000_00000001 with SUB.L / SUBX.L, then the
| 64-bit negation of the difference with NEG.L / NEGX.L.
        moveq   #1, d2
        moveq   #0, d3
        moveq   #0, d4
        moveq   #1, d5
        sub.l   d5, d3
        subx.l  d4, d2
        move.l  d2, (a5)+
        move.l  d3, (a5)+
        neg.l   d3
        negx.l  d2
        move.l  d2, (a5)+
        move.l  d3, (a5)+

| Multiply and divide, unsigned and signed.
        move.w  #1234, d0
        mulu    #5678, d0
        move.l  d0, (a5)+
        divu    #10, d0                 | 7006652 / 10 overflows: d0 kept
        move    sr, d1
        move.l  d0, (a5)+
        move.w  d1, (a5)+
        move.l  #70066, d0
        divu    #1000, d0
        move.l  d0, (a5)+
        move.l  #-1000, d0
        divs    #7, d0
        move.l  d0, (a5)+
        move.w  #-300, d0
        muls    #-300, d0
        move.l  d0, (a5)+

| CRC-16 (polynomial 0x1021, start 0xFFFF) of "123456789" with shifts and
| EOR, a subroutine that keeps its working registers with MOVEM.
        move.l  #0x11112222, d6
        move.l  #0x33334444, a4
        lea     text(pc), a0
        moveq   #8, d7
        moveq   #-1, d0
crc:    move.b  (a0)+, d1
        bsr.w   crc_byte
        dbra    d7, crc
        move.w  d0, (a5)+
        move.l  d6, (a5)+
        move.l  a4, (a5)+

| Primes below 256 by a sieve of bits in RAM, counted with BTST.
        lea     0xFF0300, a0
        moveq   #7, d0
clear:  clr.l   (a0)+
        dbra    d0, clear
        lea     0xFF0300, a0
        moveq   #2, d1
sieve:  move.l  d1, d2
        lsr.l   #3, d2
        btst    d1, (a0, d2.w)
        bne.s   next
        move.l  d1, d3
        mulu    d1, d3
mark:   cmp.l   #256, d3
        bcc.s   next
        move.l  d3, d2
        lsr.l   #3, d2
        bset    d3, (a0, d2.w)
        add.l   d1, d3
        bra.s   mark
next:   addq.l  #1, d1
        cmp.w   #16, d1
        bne.s   sieve
        moveq   #0, d4
        moveq   #2, d1
count:  move.l  d1, d2
        lsr.l   #3, d2
        btst    d1, (a0, d2.w)
        bne.s   composite
        addq.w  #1, d4
composite:
        addq.w  #1, d1
        cmp.w   #256, d1
        bne.s   count
        move.w  d4, (a5)+

| Rotates through X and MOVEP over alternate bytes.
        move.l  #0x80000001, d0
        move    #0x10, ccr              | X set
        roxl.l  #1, d0                  | 0x00000003, X set
        roxr.w  #2, d0                  | X:0003 -> 0xC000, X and C set
        move    sr, d1
        move.l  d0, (a5)+
        move.w  d1, (a5)+
        move.l  #0x11223344, d0
        lea     0xFF0400, a0
        movep.l d0, 1(a0)
        movep.w 1(a0), d1
        move.l  (a0), (a5)+
        move.w  d1, (a5)+

        move.w  #0x600D, 0xFF0100
        stop    #0x2700

| d0 = CRC, d1 = next byte; d6 and a4 are used and kept.
crc_byte:
        movem.l d1/d6/a4, -(a7)
        lsl.w   #8, d1
        eor.w   d1, d0
        moveq   #7, d6
        movea.w #0x1021, a4
bit:    lsl.w   #1, d0
        bcc.s   nobit
        move.w  a4, d1
        eor.w   d1, d0
nobit:  dbra    d6, bit
        movem.l (a7)+, d1/d6/a4
        rts

fault:  move.w  #0xDEAD, 0xFF0100
        stop    #0x2700
        bra.s   fault

        .even
bcd_a:  .long   0x12345678
bcd_b:  .long   0x87654322
text:   .ascii  "123456789"
