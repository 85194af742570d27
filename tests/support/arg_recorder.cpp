// Writes the arguments it was started with, one per line, to the file named by
// ARG_RECORDER_OUT: a stand-in for a program that another one launches.
#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    const char *out = std::getenv("ARG_RECORDER_OUT");
    if (!out)
        return 2;
    std::FILE *file = std::fopen(out, "w");
    if (!file)
        return 3;
    for (int i = 1; i < argc; ++i)
        std::fprintf(file, "%s\n", argv[i]);
    std::fclose(file);
    return 0;
}
