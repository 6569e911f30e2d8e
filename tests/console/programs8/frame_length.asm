; Counts in HL, 16 T-states a turn, with interrupts off: the count over some
; frames tells how long a frame runs in Z80 time.
        org 0
        di
        ld hl,0
count:  inc hl
        jp count
        ds 0x66 - $, 0
        retn
        ds 0x8000 - $, 0
