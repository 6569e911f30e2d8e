| Pokes the VDP through its ports and leaves what it read back in work RAM
| (words at FF0000 + offset):
|   00 VRAM word written at C000 and read back     02 word at 0000 after a write at FFFE wrapped
|   04 the word at FFFE                             06 CRAM entry 2 read back
|   08 VSRAM read at 0x50 (entry 0)                 0A VSRAM entry 1
|   0C first and 0E last word of a DMA from ROM     10 first and 12 last of a DMA from work RAM
|   14 VRAM word 4000 after a fill, 16 word 4002    18 status reads until the fill ended
|   1A word 5000 after a copy from 4002             1C H-counter units taken by eight VRAM writes in active display
|   1E the same in vertical blanking                20, 22 interrupt levels in the order taken
|   24 status reads until the copy ended            26 VRAM E000, set by a command written while the
|                                                      frame interrupt's enable let one more instruction run
|   28, 2A HV read twice two lines apart while latched in Mode 5
|   2C, 2E the same after the switch to Mode 4          3E 0x600D when done
        .equ    VDP_DATA, 0xC00000
        .equ    VDP_CTRL, 0xC00004
        .equ    VDP_HV,   0xC00008
        .equ    res,      0xFF0000
        .equ    ramsrc,   0xFF0100
        .equ    ROMSRC,   0x1000

| Vectors: reset, then levels 4 (line) and 6 (frame); everything else halts.
        .text
        .long   0x00FFFE00, start
        .rept   26
        .long   halt_here
        .endr
        .long   on_hint, halt_here, on_vint, halt_here
        .rept   32
        .long   halt_here
        .endr
        .org    0x100
        .ascii  "SEGA MEGA DRIVE "
        .ascii  "(C)QUEN 2026.DEC"
        .ascii  "QUENDEL VDP TEST                                "
        .ascii  "QUENDEL VDP TEST                                "
        .ascii  "GM 00000000-00"
        .word   0
        .ascii  "J               "
        .long   0, 0x7FFF
        .long   0x00FF0000, 0x00FFFFFF
        .ascii  "            "
        .ascii  "            "
        .ascii  "                                        "
        .ascii  "U               "
        .org    0x200
halt_here:
        bra.s   halt_here

start:
        move.w  #0x2700, sr
        lea     VDP_DATA, a0
        lea     VDP_CTRL, a1
        lea     VDP_HV, a5
        lea     res, a2
        move.w  #0x8004, (a1)           | no line interrupt yet
        move.w  #0x8154, (a1)           | display, DMA, Mode 5
        move.w  #0x8C00, (a1)           | 256 pixels
        move.w  #0x8F02, (a1)           | auto-increment 2

| control port, VRAM write and read
        move.l  #0x40000003, (a1)       | VRAM write C000
        move.w  #0x1234, (a0)
        move.l  #0x00000003, (a1)       | VRAM read C000
        move.w  (a0), 0x00(a2)
| the address wraps at 64 KB
        move.l  #0x7FFE0003, (a1)       | VRAM write FFFE
        move.w  #0x9ABC, (a0)
        move.w  #0x5678, (a0)
        move.l  #0x00000000, (a1)
        move.w  (a0), 0x02(a2)
        move.l  #0x3FFE0003, (a1)
        move.w  (a0), 0x04(a2)
| CRAM: four entries, then entry 2 back
        move.l  #0xC0000000, (a1)
        move.w  #0x0EEE, (a0)
        move.w  #0x0000, (a0)
        move.w  #0x0ACE, (a0)
        move.w  #0x0246, (a0)
        move.l  #0x00040020, (a1)       | CRAM read 0004
        move.w  (a0), 0x06(a2)
| VSRAM: entries past 39 read entry 0
        move.l  #0x40000010, (a1)
        move.w  #0x0123, (a0)
        move.w  #0x0456, (a0)
        move.w  #0x0789, (a0)
        move.w  #0x07FF, (a0)
        move.l  #0x00500010, (a1)       | VSRAM read 0050
        move.w  (a0), 0x08(a2)
        move.l  #0x00020010, (a1)
        move.w  (a0), 0x0A(a2)

| DMA from ROM: 8 words to VRAM 2000
        move.w  #0x9308, (a1)
        move.w  #0x9400, (a1)
        move.w  #0x9500 + ((ROMSRC >> 1) & 0xFF), (a1)
        move.w  #0x9600 + ((ROMSRC >> 9) & 0xFF), (a1)
        move.w  #0x9700 + ((ROMSRC >> 17) & 0x7F), (a1)
        move.l  #0x60000080, (a1)
        move.l  #0x20000000, (a1)
        move.w  (a0), 0x0C(a2)
        move.l  #0x200E0000, (a1)
        move.w  (a0), 0x0E(a2)

| DMA from work RAM: 4 words to VRAM 3000
        lea     ramsrc, a3
        move.w  #0x1111, (a3)+
        move.w  #0x2222, (a3)+
        move.w  #0x3333, (a3)+
        move.w  #0x4444, (a3)+
        move.w  #0x9304, (a1)
        move.w  #0x9400, (a1)
        move.w  #0x9580, (a1)
        move.w  #0x9680, (a1)
        move.w  #0x977F, (a1)
        move.l  #0x70000080, (a1)
        move.l  #0x30000000, (a1)
        move.w  (a0), 0x10(a2)
        move.l  #0x30060000, (a1)
        move.w  (a0), 0x12(a2)

| VRAM fill: 16 bytes after the word written at 4000
        move.w  #0x8F01, (a1)
        move.w  #0x9310, (a1)
        move.w  #0x9400, (a1)
        move.w  #0x9780, (a1)
        move.l  #0x40000081, (a1)
        move.w  #0xAA00, (a0)
        moveq   #0, d1
1:      addq.w  #1, d1
        move.w  (a1), d0
        btst    #1, d0
        bne.s   1b
        move.w  d1, 0x18(a2)
| VRAM copy: 4 bytes from 4002 to 5000
        move.w  #0x9304, (a1)
        move.w  #0x9400, (a1)
        move.w  #0x9502, (a1)
        move.w  #0x9640, (a1)
        move.w  #0x97C0, (a1)
        move.l  #0x100000C1, (a1)
        moveq   #0, d1
1:      addq.w  #1, d1
        move.w  (a1), d0
        btst    #1, d0
        bne.s   1b
        move.w  d1, 0x24(a2)
        move.w  #0x8F02, (a1)
        move.l  #0x00000001, (a1)
        move.w  (a0), 0x14(a2)
        move.w  (a0), 0x16(a2)
        move.l  #0x10000001, (a1)
        move.w  (a0), 0x1A(a2)

| FIFO: eight VRAM writes at the start of the frame's first line, then in blanking
        move.l  #0x60000001, (a1)
1:      btst    #3, 1(a1)               | wait for blanking...
        beq.s   1b
2:      btst    #3, 1(a1)               | ...and for its end
        bne.s   2b
        bsr     eight_writes
        move.b  d3, 0x1D(a2)
1:      btst    #3, 1(a1)
        beq.s   1b
        bsr     eight_writes
        move.b  d3, 0x1F(a2)

| interrupts: enabled while both are pending; the vertical one is taken first
        lea     0x20(a2), a4
        move.w  #0x8A00, (a1)           | line interrupt every line
1:      btst    #3, 1(a1)               | out of this blanking...
        bne.s   1b
1:      btst    #3, 1(a1)               | ...into the next one
        beq.s   1b
        move.w  #60, d0                 | a line on: both flags are up
2:      dbra    d0, 2b
        move.w  #0x8174, (a1)           | frame interrupt on: one more instruction runs first
        move.l  #0x60000003, (a1)       | VRAM write E000, written from inside that write
        move.w  #0xBEEF, (a0)
        move.w  #0x8014, (a1)           | line interrupt on
        move.w  #0x2000, sr
        move.w  #1000, d0
3:      cmpa.l  #res + 0x24, a4
        dbeq    d0, 3b
        move.w  #0x2700, sr
        move.w  #0x8004, (a1)
        move.l  #0x20000003, (a1)       | VRAM read E000
        move.w  (a0), 0x26(a2)

| HV latch: frozen in Mode 5 with register 0 bit 1; H only after a switch to Mode 4
        move.w  #0x8006, (a1)
        move.w  (a5), 0x28(a2)
        bsr     two_lines
        move.w  (a5), 0x2A(a2)
        move.w  #0x8004, (a1)
        move.w  #0x8140, (a1)           | Mode 4
        move.w  (a5), 0x2C(a2)
        bsr     two_lines
        move.w  (a5), 0x2E(a2)

        move.w  #0x600D, 0x3E(a2)
4:      bra.s   4b

two_lines:
        move.w  #100, d0
1:      dbra    d0, 1b
        rts

eight_writes:
        move.b  1(a5), d2
        move.w  d0, (a0)
        move.w  d0, (a0)
        move.w  d0, (a0)
        move.w  d0, (a0)
        move.w  d0, (a0)
        move.w  d0, (a0)
        move.w  d0, (a0)
        move.w  d0, (a0)
        move.b  1(a5), d3
        sub.b   d2, d3
        rts

on_hint:
        cmpa.l  #res + 0x24, a4
        bcc.s   1f
        move.w  #4, (a4)+
1:      rte

on_vint:
        cmpa.l  #res + 0x24, a4
        bcc.s   1f
        move.w  #6, (a4)+
1:      rte

        .org    ROMSRC
        .word   0x0101, 0x0202, 0x0303, 0x0404, 0x0505, 0x0606, 0x0707, 0x0808
