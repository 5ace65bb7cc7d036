! u32 bios_call(u32 r4, u32 r5, u32 r6, u32 r7, u32 vector): calls the boot
! ROM service whose vector word is at `vector` (the fifth argument, on the
! stack) with R4..R7 as given and R1 = R7, for the font service that takes
! its function number there. Returns the service's R0.
        .text
        .global bios_call
        .align  2
bios_call:
        sts.l   pr,@-r15
        mov.l   @(4,r15),r0
        mov.l   @r0,r0
        jsr     @r0
        mov     r7,r1
        lds.l   @r15+,pr
        rts
        nop
