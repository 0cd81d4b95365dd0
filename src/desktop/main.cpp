#include <cstdio>

int main() {
    std::printf("Tavra Bot Desktop %s\n", TAVRA_VERSION);
    return 0;
}
