| The 68000 side of the SVP program test: it hands the DSP two commands
| through XST (A15000), waits each time for the DSP's answer (PM0 bit 0 at
| A15004) and reads the DSP's table back through the DRAM view and both cell
| views. Results at FF0000:
|   00 the answer to command 5      02 table entry 3 (DRAM 300806)
|   04 table entry 15 (DRAM 30081E) 06 entry 3 through cell view 1 (3901C0)
|   08 entry 15 through cell view 2 (3A13C0)
|   0A the answer to command 9      0C 0x600D once done
|   10 each frame: DRAM word 0x500, the count the DSP keeps raising
        .include "cart_header.inc"

start:
        move.w  #0x2700, sr
        move.w  #5, 0xA15000
        bsr.s   answer
        move.w  d0, 0xFF0000
        move.w  0x300806, 0xFF0002
        move.w  0x30081E, 0xFF0004
        move.w  0x3901C0, 0xFF0006
        move.w  0x3A13C0, 0xFF0008
        move.w  #9, 0xA15002
        bsr.s   answer
        move.w  d0, 0xFF000A
        move.w  #0x600D, 0xFF000C
        move.w  #0x8164, 0xC00004       | frame interrupt on
        move.w  #0x2000, sr
1:      bra.s   1b

answer:
        move.w  0xA15004, d0
        btst    #0, d0
        beq.s   answer
        move.w  0xA15000, d0
        rts

on_vint:
        move.w  0x300A00, 0xFF0010
on_hint:
        rte
