// Carrier of the precompiled base headers for the programs (tests, fuzz
// targets, benchmarks), which are compiled position-independent as executables.
int main() { return 0; }
