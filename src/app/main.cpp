// quorvel entry point. Start-up grows here as the shell is built.
int main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    return 0;
}
