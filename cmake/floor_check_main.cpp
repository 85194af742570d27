// Linked with one feature domain taken whole and only the libraries below it:
// an undefined reference means that domain calls up the floors.
int main()
{
    return 0;
}
