| The 64 KB Pro model with its RAM at 420000, where its stack lives.
        .equ    AR_STACK, 0x0042FF00
        .equ    AR_SIZE, 0x10000
        .equ    AR_PRO, 1
        .include "areplay.inc"
