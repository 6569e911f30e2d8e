| Keeps a boot count in a two-wire EEPROM of 128 bytes (SDA on bit 7, SCL on
| bit 6 of 0x200001; the test gives the image the product code of such a
| cartridge). At start it reads the cell at 0x10 into FF0000, writes it back
| plus one, and leaves 0x600D at FF0002.
        .equ    EEP, 0x200001
        .equ    seen, 0xFF0000
        .equ    done, 0xFF0002
        .equ    CELL, 0x10
        .include "cart_header.inc"

| Both line levels in one write.
        .macro  lines sda, scl
        move.b  #((\sda) * 0x80 + (\scl) * 0x40), EEP
        .endm
        .macro  clock sda
        lines   \sda, 0
        lines   \sda, 1
        lines   \sda, 0
        .endm

start:
        move.w  #0x2700, sr
        clr.l   seen
        lines   1, 1
        bsr.w   i2c_start
        move.b  #(CELL * 2) + 1, d0
        bsr.w   send
        moveq   #1, d1
        bsr.w   receive
        bsr.w   i2c_stop
        move.b  d0, seen + 1
        addq.b  #1, d0
        move.b  d0, d5
        bsr.w   i2c_start
        move.b  #CELL * 2, d0
        bsr.w   send
        move.b  d5, d0
        bsr.w   send
        bsr.w   i2c_stop
        move.w  #0x600D, done
1:      bra.s   1b

i2c_start:
        lines   1, 1
        lines   0, 1
        lines   0, 0
        rts

i2c_stop:
        lines   0, 0
        lines   0, 1
        lines   1, 1
        rts

| d0: the byte, MSB first; the chip's acknowledge is clocked and ignored.
send:
        moveq   #7, d4
1:      btst    d4, d0
        beq.s   2f
        clock   1
        bra.s   3f
2:      clock   0
3:      dbra    d4, 1b
        clock   1
        rts

| d0 := eight bits from the chip; d1 non-zero ends the read with no acknowledge.
receive:
        moveq   #0, d0
        lines   1, 0
        moveq   #7, d4
1:      add.b   d0, d0
        btst    #7, EEP
        beq.s   2f
        addq.b  #1, d0
2:      lines   1, 1
        lines   1, 0
        dbra    d4, 1b
        tst.b   d1
        beq.s   3f
        clock   1
        rts
3:      clock   0
        rts

on_hint:
on_vint:
        rte
