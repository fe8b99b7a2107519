// vexref: the interactive program (start-up and the main menu loop live in src/shell).
int main() { return 0; }
