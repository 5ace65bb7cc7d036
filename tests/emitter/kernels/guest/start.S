/* Entries of the kernel mix's SH-4 build. kernel_mix_entry runs the mix
 * kernel_mix_scale times (a word the host may change after loading) in the
 * floating-point mode the code was compiled for, and returns its checksum in
 * R0. _start, the entry under a Linux user-mode emulator, clears .bss, runs
 * it and exits with the checksum's low byte. */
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
2:	bsr	kernel_mix_entry
	nop
	mov	r0, r4
	extu.b	r4, r4
	mov	#1, r3		/* exit */
	trapa	#0x13
3:	bra	3b
	nop

	.global kernel_mix_entry
kernel_mix_entry:
	sts.l	pr, @-r15
	mov.l	fpscr_linux, r0	/* double precision by default, round to nearest */
	lds	r0, fpscr
	mov.l	scale_address, r1
	mov.l	@r1, r4
	mov.l	main_address, r1
	jsr	@r1
	nop
	lds.l	@r15+, pr
	rts
	nop

	.align 2
bss_start:	.long	__bss_start
bss_end:	.long	__bss_end
scale_address:	.long	kernel_mix_scale
main_address:	.long	kernel_mix_main
fpscr_linux:	.long	0x00080000

	.data
	.align 2
	.global kernel_mix_scale
kernel_mix_scale:	.long	kernel_mix_rounds

	.section .note.GNU-stack, "", @progbits
