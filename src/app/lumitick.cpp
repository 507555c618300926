// The `lumitick` command: the application role of the clock's image, which it links.
extern "C" int lumitick_main();

int main()
{
    return lumitick_main();
}
