// Placeholder until the scanner simulator lands.
#include <cstdio>
int main() {
    std::fputs("tarvel-sim: not built yet\n", stderr);
    return 2;
}
