// vexreport: the reports without the menu, for scripts.
int main() { return 0; }
