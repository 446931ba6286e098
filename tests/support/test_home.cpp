// placeholder until the support lands
namespace kltest { int supportVersion() { return 1; } }
