// vexsample: writes an invented sample database.
int main() { return 0; }
