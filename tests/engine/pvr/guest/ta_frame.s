! Sends one frame of TA parameters through the store queues and starts a
! render. The frame uses every kind of global parameter the game may send:
! packed, floating and intensity colours (with the face colour given and
! taken over), a strip ended mid-way, a long (64-byte) header, two-volume
! polygons with 32- and 64-byte vertices, a sprite, opaque and translucent
! modifier volumes and a user tile clip. A vertex after an end of list is
! sent as well; it belongs to no list.

        .text
        .global start
start:
        ! Both store queues write to the TA FIFO (area 4).
        mov.l   L_qacr0, r1
        mov     #0x10, r0
        mov.l   r0, @r1
        mov.l   r0, @(4, r1)

        ! A new frame: list initialisation.
        mov.l   L_list_init, r1
        mov.l   L_bit31, r0
        mov.l   r0, @r1

        ! Every 32 bytes of the frame go through a store queue, the two
        ! queues taking turns.
        mov.l   L_frame, r4
        mov.l   L_frame_end, r5
        mov.l   L_sq, r6
1:      mov     r6, r3
        mov     #8, r2
2:      mov.l   @r4+, r0
        mov.l   r0, @r3
        dt      r2
        bf/s    2b
        add     #4, r3
        pref    @r6
        mov     #32, r0
        xor     r0, r6
        cmp/hs  r5, r4
        bf      1b

        mov.l   L_start_render, r1
        mov.l   r0, @r1
3:      bra     3b
        nop

        .balign 4
L_qacr0:        .long 0xFF000038
L_list_init:    .long 0xA05F8144
L_bit31:        .long 0x80000000
L_frame:        .long frame
L_frame_end:    .long frame_end
L_sq:           .long 0xE0000000
L_start_render: .long 0xA05F8014

        .data
        .balign 32
frame:
! ---- opaque list ----
! User tile clip: tiles x 1-9, y 2-7.
        .long 0x20000000, 0, 0, 0, 1, 2, 9, 7
! Packed colour with offset, user clip mode 3: one strip of four.
        .long 0x80030004, 0x90800000, 0x20800440, 0x00000000, 0, 0, 0, 0
        .long 0xE0000000
        .float 10.0, 20.0, 0.5
        .long 0, 0, 0xFF102030, 0x00010203
        .long 0xE0000000
        .float 30.0, 20.0, 0.5
        .long 0, 0, 0xFF405060, 0x00040506
        .long 0xE0000000
        .float 10.0, 40.0, 0.25
        .long 0, 0, 0xFF708090, 0x00070809
        .long 0xF0000000
        .float 30.0, 40.0, 0.25
        .long 0, 0, 0xFFA0B0C0, 0x000A0B0C
! Floating colour (A, R, G, B).
        .long 0x80000010, 0x90800000, 0x20800440, 0x00000000, 0, 0, 0, 0
        .long 0xE0000000
        .float 50.0, 60.0, 1.0, 1.0, 0.5, 0.25, 0.0
        .long 0xE0000000
        .float 70.0, 60.0, 1.0, 0.5, 1.0, 1.0, 1.0
        .long 0xF0000000
        .float 50.0, 80.0, 1.0, 1.0, 0.0, 0.0, 1.0
! Intensity, textured with offset: the face colours come in a second half.
! The strip ends after three vertices and a second one follows.
        .long 0x8000002C, 0x90800000, 0x20800440, 0x00000200, 0, 0, 0, 0
        .float 1.0, 1.0, 0.5, 0.0           ! face colour
        .float 0.0, 0.0, 0.0, 1.0           ! face offset colour
        .long 0xE0000000
        .float 100.0, 100.0, 1.0, 0.0, 0.0, 1.0, 1.0
        .long 0xE0000000
        .float 120.0, 100.0, 1.0, 1.0, 0.0, 0.5, 0.0
        .long 0xF0000000
        .float 100.0, 120.0, 1.0, 0.0, 1.0, 0.0, 1.0
        .long 0xE0000000
        .float 120.0, 120.0, 1.0, 1.0, 1.0, 1.0, 0.5
        .long 0xE0000000
        .float 140.0, 100.0, 1.0, 0.5, 0.0, 1.0, 0.0
        .long 0xF0000000
        .float 140.0, 120.0, 1.0, 0.5, 1.0, 1.0, 1.0
! Intensity with the previous face colour, textured, 16-bit u and v.
        .long 0x80000039, 0x90800000, 0x20800440, 0x00000400, 0, 0, 0, 0
        .long 0xE0000000
        .float 200.0, 200.0, 2.0
        .long 0x3F803F00, 0
        .float 1.0
        .long 0
        .long 0xE0000000
        .float 220.0, 200.0, 2.0
        .long 0x00003F80, 0
        .float 0.5
        .long 0
        .long 0xF0000000
        .float 200.0, 220.0, 2.0
        .long 0x3E800000, 0
        .float 0.0
        .long 0
        .long 0, 0, 0, 0, 0, 0, 0, 0        ! end of list
! A vertex outside any list.
        .long 0xF0000000
        .float 1.0, 2.0, 3.0
        .long 0, 0, 0xFFFFFFFF, 0

! ---- opaque modifier volume list ----
! Volume with bit 6 set: two triangles.
        .long 0x81000040, 0x20000000, 0, 0, 0, 0, 0, 0
        .long 0xE0000000
        .float 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0
        .float 8.0, 9.0
        .long 0, 0, 0, 0, 0, 0
        .long 0xF0000000
        .float 10.0, 11.0, 12.0, 13.0, 14.0, 15.0, 16.0
        .float 17.0, 18.0
        .long 0, 0, 0, 0, 0, 0
! A second volume, one triangle.
        .long 0x80000000, 0x40000000, 0, 0, 0, 0, 0, 0
        .long 0xF0000000
        .float 20.0, 21.0, 22.0, 23.0, 24.0, 25.0, 26.0
        .float 27.0, 28.0
        .long 0, 0, 0, 0, 0, 0
        .long 0, 0, 0, 0, 0, 0, 0, 0        ! end of list

! ---- translucent list ----
! Two volumes, textured, packed with offset: 64-byte vertices whose second
! halves hold the second volume.
        .long 0x8200004C, 0x94000000, 0x20800440, 0x00000600, 0x30800440, 0x00000800, 0, 0
        .long 0xE0000000
        .float 300.0, 300.0, 1.0, 0.0, 0.0
        .long 0xFFFFFFFF, 0x00000000
        .float 0.5, 0.5
        .long 0x80808080, 0, 0, 0, 0, 0
        .long 0xE0000000
        .float 340.0, 300.0, 1.0, 1.0, 0.0
        .long 0xFF00FF00, 0x11111111
        .float 0.5, 0.5
        .long 0x80808080, 0, 0, 0, 0, 0
        .long 0xF0000000
        .float 300.0, 340.0, 1.0, 0.0, 1.0
        .long 0xFF0000FF, 0x22222222
        .float 0.5, 0.5
        .long 0x80808080, 0, 0, 0, 0, 0
! A textured sprite: corners a, b, c with depth, d without; u and v packed.
        .long 0xA0000008, 0x90000000, 0x20800440, 0x00000A00, 0xFF336699, 0x11223344, 0, 0
        .long 0xF0000000
        .float 100.0, 100.0, 1.0, 200.0, 100.0, 1.0, 200.0
        .float 200.0, 2.0, 100.0, 200.0
        .long 0, 0x00000000, 0x3F800000, 0x3F803F80
        .long 0, 0, 0, 0, 0, 0, 0, 0        ! end of list

! ---- punch-through list ----
! Two volumes, untextured intensity: the header's second half holds both
! volumes' face colours.
        .long 0x84000060, 0x90800000, 0x20800440, 0x00000000, 0x20800441, 0x00000C00, 0, 0
        .float 1.0, 0.0, 0.0, 1.0           ! face colour
        .float 1.0, 1.0, 1.0, 1.0           ! second volume's face colour
        .long 0xE0000000
        .float 400.0, 400.0, 1.0, 1.0
        .long 0, 0, 0
        .long 0xE0000000
        .float 440.0, 400.0, 1.0, 0.5
        .long 0, 0, 0
        .long 0xF0000000
        .float 400.0, 440.0, 1.0, 0.0
        .long 0, 0, 0
        .long 0, 0, 0, 0, 0, 0, 0, 0        ! end of list

! ---- translucent modifier volume list ----
        .long 0x83000000, 0x60000000, 0, 0, 0, 0, 0, 0
        .long 0xF0000000
        .float 30.0, 31.0, 32.0, 33.0, 34.0, 35.0, 36.0
        .float 37.0, 38.0
        .long 0, 0, 0, 0, 0, 0
        .long 0, 0, 0, 0, 0, 0, 0, 0        ! end of list
frame_end:
