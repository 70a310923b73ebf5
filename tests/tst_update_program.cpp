// A program that only carries a version section; the update tests copy it as the client
// executable and rewrite its version with objcopy.
int main() {
    return 0;
}
