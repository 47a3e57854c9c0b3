/* The floor for starting a process at all: a program that does nothing. */
int main(void) { return 0; }
