/* The floor for starting a process at all: no C library, a _start that makes the exit system
   call and nothing else. Built with -static -nostdlib. */
void _start(void) {
  __asm__ volatile("mov $60, %eax\n\txor %edi, %edi\n\tsyscall");
  __builtin_unreachable();
}
