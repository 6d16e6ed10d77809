/* A small 32-bit Windows program with globals in its data and in its
   zeroed data, built as the game is: the tests read its section table and
   hold it against the addresses that its symbols give. */
volatile unsigned int marker = 0x5eca11ed;
volatile unsigned int zeroed[64];
volatile unsigned int second = 0x0dd0c0de;

int main(void) {
    zeroed[1] = marker + second;
    return (int)zeroed[1];
}
