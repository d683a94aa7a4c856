// The tag table of the language fix-ups: 59 constant rows keyed by the case-blind
// hash of a tag's name (StrHashI; the empty tag hashes to 0), sorted by hash. Immutable
// data, any thread.
#pragma once
#include <cstdint>

// Languages of a row: a TextLanguage 0..5, or any.
constexpr uint32_t FixupLanguageAny = 18;

enum FixupKind : uint32_t {
    FixupKindBarrier = 0,
    FixupKindSymbol = 1,
    FixupKindFeminine = 2,
    FixupKindEnding = 3,
    FixupKindProperty = 4,
    FixupKindArticle = 5,
    FixupKindParticle = 6,
};

enum FixupPosition : uint32_t {
    FixupAttached = 0,    // the tag follows a word directly
    FixupStandalone = 1,  // it follows separators or markup, or starts the text
    FixupEither = 2,
};

// Layout (16 bytes): u32 language, u32 kind, u32 name hash, u32 position.
struct FixupRow {
    uint32_t language;
    uint32_t kind;
    uint32_t hash;
    uint32_t position;
};
static_assert(sizeof(FixupRow) == 16);

// Name hashes of the tags the rules act on.
namespace FixupTag {
constexpr uint32_t ForcePlain = 0x0477E01A;
constexpr uint32_t M = 0x0B81B762;
constexpr uint32_t Proper = 0x0C5AEFEC;
constexpr uint32_t U = 0x0EE05402;
constexpr uint32_t E = 0x0EE05432;
constexpr uint32_t KoAndWith = 0x0F42F2A2;   // 과/와
constexpr uint32_t Einem = 0x16B35BF5;
constexpr uint32_t Pn = 0x1BFFDE88;
constexpr uint32_t Pf = 0x25A194EB;
constexpr uint32_t Den = 0x2BF9BD5E;
constexpr uint32_t An = 0x2D1887E4;
constexpr uint32_t NoSep = 0x2F8DE7BE;
constexpr uint32_t S = 0x33A5EAC2;
constexpr uint32_t Drop = 0x37CA9163;        // [_]
constexpr uint32_t F = 0x41CD9892;
constexpr uint32_t RBracket = 0x45FB21B0;
constexpr uint32_t KoTopic = 0x46E6B73D;     // 은/는
constexpr uint32_t En = 0x47988030;
constexpr uint32_t Un = 0x47988080;
constexpr uint32_t Plur = 0x48D633B8;
constexpr uint32_t A = 0x5B0236BF;
constexpr uint32_t Eines = 0x5EAF9055;
constexpr uint32_t El = 0x66DDF346;
constexpr uint32_t LBracket = 0x69D5F712;
constexpr uint32_t Hi = 0x6E0D3F25;
constexpr uint32_t I = 0x6F0D9D1D;
constexpr uint32_t KoDirection = 0x733972C1;  // 으로/로
constexpr uint32_t Er = 0x7754090C;
constexpr uint32_t Sep = 0x782D2CF2;
constexpr uint32_t Der = 0x7A253792;
constexpr uint32_t ForceFeminine = 0x7E23DCAA;
constexpr uint32_t FeminineForm = 0x81FF8DB2;  // [f:"..."]
constexpr uint32_t Des = 0x820B988D;
constexpr uint32_t Einen = 0x86A175A2;
constexpr uint32_t Null = 0x9439A742;
constexpr uint32_t N = 0x9BB7CEB3;
constexpr uint32_t Sing = 0x9F439ECD;
constexpr uint32_t Le = 0x9FAFBBCC;
constexpr uint32_t P = 0x9FFDDB59;
constexpr uint32_t Es = 0xAF66AC63;
constexpr uint32_t Ein = 0xB3910700;
constexpr uint32_t The = 0xC067241E;
constexpr uint32_t Al = 0xCFDDB272;
constexpr uint32_t Pm = 0xD2D31168;
constexpr uint32_t Dem = 0xDBEFE72D;
constexpr uint32_t KoSubject = 0xE55CD33A;   // 이/가
constexpr uint32_t Il = 0xE7DD7DAA;
constexpr uint32_t PluralForm = 0xE87B47C7;  // ["..."]
constexpr uint32_t Barrier = 0xE87B47E7;     // [b]
constexpr uint32_t KoObject = 0xF29C088E;    // 을/를
constexpr uint32_t PlForm = 0xF327AD12;      // [pl:"..."]
constexpr uint32_t X = 0xF86832CC;
}  // namespace FixupTag

constexpr uint32_t ConstFixupRowCount = 59;

// The whole table, in order.
const FixupRow* ConstGetFixupRows();

// The first row with this hash whose language and position match the given ones
// (any and either match everything), or null.
const FixupRow* ConstFindFixupException(uint32_t hash, uint32_t language, uint32_t position);
