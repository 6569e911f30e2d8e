        .macro  region_field
        .ascii  "U               "
        .endm
        .macro  backup_field
        .ascii  "            "
        .endm
        .include "timing.inc"
