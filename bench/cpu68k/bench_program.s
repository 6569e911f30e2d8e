| Work loop for the interpreter benchmark: fills, sums and mixes a table in RAM,
| with branches, a subroutine and a stack frame per pass. Any exception lands in
| `fault`, which leaves a marker and stops.
        .text
        .long   0x00FFFE00, start
        .rept   62
        .long   fault
        .endr

start:  lea     0xFF0000, a0
        moveq   #0, d7
outer:  movea.l a0, a1
        move.w  #63, d0
        moveq   #1, d1
fill:   move.l  d1, (a1)+
        add.l   d7, d1
        addq.l  #3, d1
        dbra    d0, fill

        movea.l a0, a1
        move.w  #63, d0
        moveq   #0, d2
sum:    add.l   (a1)+, d2
        dbra    d0, sum

        move.l  d2, d3
        lsl.l   #3, d3
        eor.l   d3, d2
        and.w   #0x7FFF, d2
        cmp.w   #0x100, d2
        bcs.s   small
        sub.w   #0x80, d2
small:  move.w  d2, 0xFF1000
        move.b  d2, 0xFF1002
        tst.b   0xFF1002
        beq.s   skip
        bsr.s   frame
skip:   addq.l  #1, d7
        bra.s   outer

frame:  link    a6, #-8
        move.l  d7, -4(a6)
        move.l  -4(a6), d6
        swap    d6
        exg     d6, d5
        unlk    a6
        rts

fault:  move.w  #0xDEAD, 0xFF2000
        stop    #0x2700
        bra.s   fault
