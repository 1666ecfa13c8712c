#include "bench/expr/BenchFigures.h"

int main(int argc, char **argv)
{
    return benchfigures::runAndPrint(argc, argv);
}
