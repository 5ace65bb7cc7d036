/* Program entry: clears .bss, runs the program realcode_rounds times (a
 * link-time constant, 1 unless the link sets it) with a fresh heap for each
 * round, and exits with the last round's result. The stack pointer is
 * whatever the loader set in R15. */
	.section .text.start, "ax"
	.global _start
	.align 2
_start:
	mov.l	bss_start, r1
	mov.l	bss_end, r2
	mov	#0, r0
1:	cmp/hs	r2, r1
	bt	2f
	mov.l	r0, @r1
	bra	1b
	add	#4, r1
2:	mov.l	rounds, r8
3:	mov.l	heap_reset_address, r1
	jsr	@r1
	nop
	mov.l	main_address, r1
	jsr	@r1
	nop
	dt	r8
	bf	3b
	mov	r0, r4
	mov	#1, r3		/* exit */
	trapa	#0x13
4:	bra	4b
	nop

	.align 2
bss_start:	.long	__bss_start
bss_end:	.long	__bss_end
rounds:	.long	realcode_rounds
heap_reset_address:	.long	realcode_heap_reset
main_address:	.long	realcode_main

	.section .note.GNU-stack, "", @progbits
