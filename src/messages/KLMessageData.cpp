/*
 * Keeps the message screens' local store: replies and likes each in an archive file with a mirror
 * of its last read or write, picture visitors grouped by picture id, a counters entity, and an
 * in-memory table of unanswered burns for each account. Archive work runs under archiveMutex_,
 * burns under burnsMutex_, and live room builds under buildMutex_. shared() builds the single
 * store on first use, registers the archived types, and subscribes the store to logout, which
 * clears everything, and to picture deletion, which drops that picture's replies and likes. The
 * remaining methods turn server replies into entities, keeping only the object elements of each
 * list, and merge new pages into rows already shown without adding duplicates.
 */
#include "messages/KLMessageData.h"

#include <unordered_set>

#include "common/KLCommon.h"
#include "common/KLConstants.h"
#include "model/CommentEntity.h"
#include "model/EntityLayout.h"
#include "model/EntityText.h"
#include "model/FansEntity.h"
#include "model/GiftListEntity.h"
#include "model/ImageDetailEntity.h"
#include "model/KLImageReplyEntity.h"
#include "model/LiveRoomMsgEntity.h"
#include "model/PrivateMsgListEntity.h"
#include "model/VisitorEntity.h"
#include "platform/core/archive.h"
#include "platform/core/files.h"
#include "platform/core/notification_center.h"
#include "platform/core/value.h"
#include "profile/PersonalPhotoEntity.h"

namespace {

// Function-local statics are built on first use, so shared() works whenever it is first called;
// classMutex guards only the creation and release of the shared pointer.
std::mutex& classMutex() {
  static std::mutex m;
  return m;
}

std::shared_ptr<KLMessageData>& sharedStore() {
  static std::shared_ptr<KLMessageData> s;
  return s;
}

// The list under `key` of a reply object, or nothing when it is not a list.
const pf::Value* listAt(const pf::Value& obj, const char* key) {
  if (!obj.isDict()) return nullptr;
  const pf::Value* list = obj.find(key);
  return list && list->isArray() ? list : nullptr;
}

// Elements that are not objects (null, numbers, texts, lists) are passed over: they describe no
// record, and a record of defaults would show as an empty row or be stored.
template <class F>
void eachObject(const pf::Value* list, F&& f) {
  if (!list) return;
  for (const pf::Value& element : list->items())
    if (element.isDict()) f(element);
}

// ---- Archive files.

// A failed write keeps the previous file; the next read sees that. Adds are replaced without
// waiting for the disk (what they store the server sends again); removals and clears wait, so a
// power cut never brings back what the user removed or what belonged to the account signed out.
enum class Sync { Later, Now };

// An empty path, left when the cache folder could not be made, turns every write into nothing.
void writeBytes(const std::string& path, const std::string& bytes, Sync sync) {
  if (path.empty()) return;
  (void)(sync == Sync::Now ? pf::files::writeAtomic(path, bytes) : pf::files::replaceAtomic(path, bytes));
}

// Wraps each record as a value in one list, the shape the list archives hold.
pf::Value listValue(const KLMessageData::Comments& list) {
  pf::Value root = pf::Value::array();
  root.reserve(list.size());
  for (const auto& e : list) root.push(pf::Value(e));
  return root;
}

// Writes a null value, which is not a list: a later read finds nothing readable, and the getters
// return nothing rather than an empty list.
void writeNothing(const std::string& path, Sync sync) { writeBytes(path, pf::archive::encode(pf::Value()), sync); }

// The records of a decoded list root; false when some element is not one (passed over).
bool recordsOf(const pf::Value& root, KLMessageData::Comments& out) {
  // Appends to out: a root of three records and a number gives out three more records and returns
  // false.
  out.reserve(out.size() + root.size());
  bool all = true;
  for (const pf::Value& v : root.items()) {
    if (auto e = v.objectAs<CommentEntity>())
      out.push_back(std::move(e));
    else
      all = false;
  }
  return all;
}

// Used for both replies and likes, matching on the picture id.
bool sameMid(const CommentEntity& c, const std::string& mid) { return c.mid == mid; }

// A record of its own for the caller: the screens set labels and flags on what they are given.
std::shared_ptr<CommentEntity> copyOf(const CommentEntity& c) {
  // After the member-wise copy, arrayEmoji and attLabelSize are set to values made by their own
  // copy() rather than the assigned ones.
  auto e = CommentEntity::create();
  *e = c;
  e->arrayEmoji = c.arrayEmoji.copy();
  e->attLabelSize = c.attLabelSize.copy();
  return e;
}

KLMessageData::Comments copiesOf(const KLMessageData::Comments& list) {
  KLMessageData::Comments out;
  out.reserve(list.size());
  for (const auto& c : list) out.push_back(copyOf(*c));
  return out;
}

// The visitor archive: a list of one-key groups, picture id -> its visitors. Read as values so a
// group is changed where it lies.
std::optional<pf::Value> readGroups(const std::string& path) {
  // A missing path, or a file that is not a list, reads as nothing; callers then start from an
  // empty list or do nothing.
  if (path.empty()) return std::nullopt;
  auto root = pf::archive::read(path);
  if (!root || !root->isArray()) return std::nullopt;
  return root;
}

// The visitors of the first group keyed by `mid`, or null.
pf::Value groupOf(const pf::Value& groups, const std::string& mid) {
  // Only the first matching group counts; a null result has no items, so the callers' loops do
  // nothing on it.
  for (const pf::Value& g : groups.items())
    if (g.isDict() && g.has(mid)) return g.get(mid);
  return pf::Value();
}

// Adds a visitor to the groups; false when it was there already.
bool addVisitorTo(pf::Value& groups, const std::shared_ptr<VisitorEntity>& visitor) {
  // Example: with groups [{"m1":[A]}], visitor B of m1 is pushed onto that list in place, visitor
  // A again returns false, and a visitor of m2 adds a new group {"m2":[visitor]}. Visitors are
  // told apart by uid.
  pf::Value list = groupOf(groups, visitor->mid);
  for (const pf::Value& v : list.items()) {
    auto stored = v.objectAs<VisitorEntity>();
    if (stored && stored->uid == visitor->uid) return false;
  }
  if (list.isArray()) {
    list.push(pf::Value(visitor));  // the group's list is shared: this changes it in place
    return true;
  }
  for (const pf::Value& g : groups.items())
    if (g.isDict() && g.has(visitor->mid)) {
      // A group whose value is not a list is taken over by a new list (the copy shares the group).
      pf::Value fixed = g;
      fixed.set(visitor->mid, pf::Value::array({pf::Value(visitor)}));
      return true;
    }
  groups.push(pf::Value::dict({{visitor->mid, pf::Value::array({pf::Value(visitor)})}}));
  return true;
}

// Keys are compared as the exact texts the records hold.
void appendNewReplies(KLMessageData::Comments& stored, const KLMessageData::Comments& page) {
  // Duplicates inside the page are dropped too, and the first record with a given rid wins: stored
  // a,b plus page b,c,c leaves a,b,c.
  std::unordered_set<std::string> rids;
  rids.reserve(stored.size() + page.size());
  for (const auto& c : stored) rids.insert(c->rid);
  for (const auto& c : page)
    if (rids.insert(c->rid).second) stored.push_back(c);
}

void appendNewLikes(KLMessageData::Comments& stored, const KLMessageData::Comments& page) {
  // uid and mid are integer texts (no NUL), so the pair joined by one is a unique key.
  auto key = [](const CommentEntity& c) { return c.uid + '\0' + c.mid; };
  std::unordered_set<std::string> seen;
  seen.reserve(stored.size() + page.size());
  for (const auto& c : stored) seen.insert(key(*c));
  for (const auto& c : page)
    if (seen.insert(key(*c)).second) stored.push_back(c);
}

template <class List, class Same>
List& mergeRows(List& shown, const List& page, Same same) {
  for (const auto& row : page) {
    if (!row) continue;
    bool found = false;
    for (const auto& s : shown)
      if (s && same(*s, *row)) {
        found = true;
        break;
      }
    if (!found) shown.push_back(row);
  }
  return shown;
}

}  // namespace

// What the store last read from or wrote to a reply or like archive, trusted while the file
// keeps its stamp (every replace makes a new file). A page add then reads nothing and writes the
// stored bytes with the page's records appended, instead of decoding and encoding every stored
// record again. The records are the store's own: callers get copies.
struct KLMessageData::ListMirror {
  std::optional<pf::files::Stamp> stamp;  // none: nothing known, read the file
  bool readable = false;                  // the file holds a list
  std::string bytes;                      // the file's bytes, kept when every element is a record
  Comments records;
};

// Serves the mirror while the file's stamp matches the one the mirror was built from; otherwise it
// starts over and reads the file.
KLMessageData::ListMirror& KLMessageData::loadList(ListMirror& m, const std::string& path) {
  auto before = path.empty() ? std::nullopt : pf::files::stamp(path);
  if (m.stamp && before && *m.stamp == *before) return m;
  m = ListMirror{};
  // A missing file leaves no stamp, so the next call looks again.
  if (!before) return m;  // missing: nothing to keep
  auto bytes = pf::files::read(path);
  if (!bytes) return m;
  auto root = pf::archive::decode(bytes.value());
  if (root && root->isArray()) {
    m.readable = true;
    // Bytes are kept only when every element is a record: appending to bytes that hold other
    // elements would make the file and the mirror's records differ.
    if (recordsOf(*root, m.records)) m.bytes = std::move(bytes).value();
  }
  // A file replaced while it was read is read again next time.
  if (pf::files::stamp(path) == before) m.stamp = before;
  return m;
}

// Writes first and mirrors only a written file; after a failed write the mirror is empty and
// unstamped, so the next load reads whatever the file still holds.
void KLMessageData::storeList(ListMirror& m, const std::string& path, Comments records, std::string bytes,
                              bool sync) {
  if (path.empty()) return;
  auto done = sync ? pf::files::writeAtomic(path, bytes) : pf::files::replaceAtomic(path, bytes);
  m = ListMirror{};
  if (!done) return;
  m.stamp = pf::files::stamp(path);
  m.readable = true;
  m.bytes = std::move(bytes);
  m.records = std::move(records);
}

// Clearing waits for the disk and leaves the mirror unstamped, so the next load reads the null
// value just written.
void KLMessageData::clearList(ListMirror& m, const std::string& path) {
  m = ListMirror{};
  writeNothing(path, Sync::Now);
}

// Example: with stored rids a, b, c and a page b, d, the merge on a copy adds d alone, only d is
// encoded, and the stored bytes grow by it; the caller gets copies of a, b, c, d.
KLMessageData::Comments KLMessageData::addToList(ListMirror& m, const std::string& path, const Comments& page,
                                                 void (*merge)(Comments&, const Comments&)) {
  ListMirror& stored = loadList(m, path);
  Comments added;
  {
    Comments all = stored.records;
    const std::size_t before = all.size();
    merge(all, page);
    added.assign(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
  }
  // Nothing new writes nothing; an unreadable file then gives an empty list rather than nothing.
  if (added.empty()) return stored.readable ? copiesOf(stored.records) : Comments{};
  // The new records as the file will give them back, and the stored bytes grown by them alone.
  std::string more = pf::archive::encode(listValue(added));
  Comments records = stored.records;
  // The added records are taken back from their encoded form, so the mirror holds exactly what a
  // later read of the file would decode.
  if (auto root = pf::archive::decode(more)) recordsOf(*root, records);
  std::optional<std::string> bytes;
  // Falls back to encoding the whole list when no bytes are kept or appendList gives nothing; an
  // unreadable file has no stored records, so it is replaced by the new records alone.
  if (!stored.bytes.empty()) bytes = pf::archive::appendList(stored.bytes, more);
  if (!bytes) bytes = pf::archive::encode(listValue(records));
  Comments out = copiesOf(records);
  storeList(m, path, std::move(records), std::move(*bytes), false);
  return out;
}

// Drops the stored list in favour of the page, merged into an empty list so the page's own
// duplicates go; a page without records writes the null value without waiting for the disk.
KLMessageData::Comments KLMessageData::replaceList(ListMirror& m, const std::string& path, const Comments& page,
                                                   void (*merge)(Comments&, const Comments&)) {
  Comments list;
  merge(list, page);
  if (list.empty()) {
    m = ListMirror{};
    writeNothing(path, Sync::Later);
    return {};
  }
  std::string bytes = pf::archive::encode(listValue(list));
  Comments records;
  if (auto root = pf::archive::decode(bytes)) recordsOf(*root, records);
  Comments out = copiesOf(records);
  storeList(m, path, std::move(records), std::move(bytes), false);
  return out;
}

// Does nothing when the file holds no list; otherwise every record matching the key goes, and the
// write waits for the disk even when nothing matched.
void KLMessageData::removeFromList(ListMirror& m, const std::string& path, const std::string& key,
                                   bool (*matches)(const CommentEntity&, const std::string&)) {
  ListMirror& stored = loadList(m, path);
  if (!stored.readable) return;
  Comments records = stored.records;
  std::erase_if(records, [&](const auto& c) { return matches(*c, key); });
  std::string bytes = pf::archive::encode(listValue(records));
  storeList(m, path, std::move(records), std::move(bytes), true);
}

// The lock covers creation, so two first callers get one store. Registration comes before any
// archive is read. The observers hold weak pointers, so they do not keep a released store alive
// and do nothing once it is gone.
std::shared_ptr<KLMessageData> KLMessageData::shared() {
  std::lock_guard lock(classMutex());
  auto& s = sharedStore();
  if (!s) {
    CommentEntity::registerArchiving();
    VisitorEntity::registerArchiving();
    NotificationEntity::registerArchiving();
    s.reset(new KLMessageData());
    s->commentMirror_ = std::make_shared<ListMirror>();
    s->giftMirror_ = std::make_shared<ListMirror>();
    // An empty folder leaves every path empty, and every archive read and write is then skipped.
    std::string folder = KLCommon::createFileAtCacheWithDirectoryName("Message");
    if (!folder.empty()) {
      s->pathComment_ = folder + "/Comment";
      s->pathGift_ = folder + "/Gift";
      s->pathImageVisitor_ = folder + "/pathImageVisitor";
      s->pathNotification_ = folder + "/pathNotification";
    }
    std::weak_ptr<KLMessageData> weak = s;
    auto& centre = pf::NotificationCenter::shared();
    centre.addObserver("SUCCESFORLOGOUT", weak, [weak](const pf::Notification& n) {
      if (auto store = weak.lock()) store->clearData(n);
    });
    centre.addObserver(kDeleteImageSuccessNotification, weak, [weak](const pf::Notification& n) {
      if (auto store = weak.lock()) store->deleImageRef(n);
    });
  }
  return s;
}

void KLMessageData::releaseShared() {
  // gone is declared before the lock, so it is destroyed after the lock is released: the store's
  // destructor runs outside classMutex.
  std::shared_ptr<KLMessageData> gone;
  std::lock_guard lock(classMutex());
  gone.swap(sharedStore());
}

// ---- Replies.

void KLMessageData::addComment(const std::shared_ptr<CommentEntity>& reply) {
  if (!reply) return;
  std::lock_guard lock(archiveMutex_);
  (void)addToList(*commentMirror_, pathComment_, {reply}, appendNewReplies);
}

// Returns copies, so screens can change what they get; returns nothing when the file holds no
// list.
std::optional<KLMessageData::Comments> KLMessageData::arrayComment() {
  std::lock_guard lock(archiveMutex_);
  ListMirror& stored = loadList(*commentMirror_, pathComment_);
  if (!stored.readable) return std::nullopt;
  return copiesOf(stored.records);
}

void KLMessageData::removeCommentWithCommentEntity(const std::shared_ptr<CommentEntity>& reply) {
  if (!reply) return;
  std::lock_guard lock(archiveMutex_);
  removeFromList(*commentMirror_, pathComment_, reply->rid,
                 [](const CommentEntity& c, const std::string& rid) { return c.rid == rid; });
}

void KLMessageData::removeCommentWithMid(const std::string& mid) {
  std::lock_guard lock(archiveMutex_);
  removeFromList(*commentMirror_, pathComment_, mid, sameMid);
}

void KLMessageData::resetComment() {
  std::lock_guard lock(archiveMutex_);
  clearList(*commentMirror_, pathComment_);
}

// Parsing happens before the lock is taken, so only the archive work is serialized.
KLMessageData::Comments KLMessageData::addCommentWithDictionary(const pf::Value& reply) {
  Comments page = arrayCommentEntitysWithDictionary(reply);
  std::lock_guard lock(archiveMutex_);
  return addToList(*commentMirror_, pathComment_, page, appendNewReplies);
}

KLMessageData::Comments KLMessageData::refreshCommentWithDictionary(const pf::Value& reply) {
  Comments page = arrayCommentEntitysWithDictionary(reply);
  std::lock_guard lock(archiveMutex_);
  return replaceList(*commentMirror_, pathComment_, page, appendNewReplies);
}

// ---- Likes.

void KLMessageData::addGift(const std::shared_ptr<CommentEntity>& like) {
  if (!like) return;
  std::lock_guard lock(archiveMutex_);
  (void)addToList(*giftMirror_, pathGift_, {like}, appendNewLikes);
}

std::optional<KLMessageData::Comments> KLMessageData::arrayGift() {
  std::lock_guard lock(archiveMutex_);
  ListMirror& stored = loadList(*giftMirror_, pathGift_);
  if (!stored.readable) return std::nullopt;
  return copiesOf(stored.records);
}

void KLMessageData::removeGiftWithMid(const std::string& mid) {
  std::lock_guard lock(archiveMutex_);
  removeFromList(*giftMirror_, pathGift_, mid, sameMid);
}

void KLMessageData::resetGift() {
  std::lock_guard lock(archiveMutex_);
  clearList(*giftMirror_, pathGift_);
}

KLMessageData::Comments KLMessageData::addGiftWithDictionary(const pf::Value& reply) {
  Comments page;
  eachObject(listAt(reply, "data"), [&](const pf::Value& like) { page.push_back(gifWithDictionary(like)); });
  std::lock_guard lock(archiveMutex_);
  return addToList(*giftMirror_, pathGift_, page, appendNewLikes);
}

KLMessageData::Comments KLMessageData::refreshGiftWithDictionary(const pf::Value& reply) {
  Comments page;
  eachObject(listAt(reply, "data"), [&](const pf::Value& like) { page.push_back(gifWithDictionary(like)); });
  std::lock_guard lock(archiveMutex_);
  return replaceList(*giftMirror_, pathGift_, page, appendNewLikes);
}

// ---- Visitors.

void KLMessageData::addImageVisitor(const std::shared_ptr<VisitorEntity>& visitor) {
  if (!visitor) return;
  std::lock_guard lock(archiveMutex_);
  // A missing or unreadable archive starts as an empty list of groups; the file is written only
  // when a visitor was added.
  pf::Value groups = readGroups(pathImageVisitor_).value_or(pf::Value::array());
  if (addVisitorTo(groups, visitor)) writeBytes(pathImageVisitor_, pf::archive::encode(groups), Sync::Later);
}

void KLMessageData::addImageVisitorWithDictionary(const pf::Value& reply) {
  Visitors page = arrayImageVisitorWithDictionary(reply);
  if (page.empty()) return;
  std::lock_guard lock(archiveMutex_);
  pf::Value groups = readGroups(pathImageVisitor_).value_or(pf::Value::array());
  bool changed = false;
  // The call comes before `|| changed`, so every visitor is offered even after one has been added.
  for (const auto& v : page) changed = addVisitorTo(groups, v) || changed;
  if (changed) writeBytes(pathImageVisitor_, pf::archive::encode(groups), Sync::Later);
}

// Returns nothing when the archive or the picture's group is missing or not a list; elements that
// are not visitor records are skipped.
std::optional<KLMessageData::Visitors> KLMessageData::arrayImageVisitorWithMid(const std::string& mid) {
  std::lock_guard lock(archiveMutex_);
  auto groups = readGroups(pathImageVisitor_);
  if (!groups) return std::nullopt;
  pf::Value list = groupOf(*groups, mid);
  if (!list.isArray()) return std::nullopt;
  Visitors out;
  out.reserve(list.size());
  for (const pf::Value& v : list.items())
    if (auto e = v.objectAs<VisitorEntity>()) out.push_back(std::move(e));
  return out;
}

void KLMessageData::resetImageVisitorWithMid(const std::string& mid) {
  std::lock_guard lock(archiveMutex_);
  auto groups = readGroups(pathImageVisitor_);
  if (!groups) return;
  // Every group keyed by mid goes, not only the first, and the write waits for the disk; an
  // unreadable archive is left as it is.
  pf::Value kept = pf::Value::array();
  for (const pf::Value& g : groups->items())
    if (!(g.isDict() && g.has(mid))) kept.push(g);
  writeBytes(pathImageVisitor_, pf::archive::encode(kept), Sync::Now);
}

void KLMessageData::resetImageVisitor() {
  std::lock_guard lock(archiveMutex_);
  writeNothing(pathImageVisitor_, Sync::Now);
}

// ---- Counters.

std::shared_ptr<NotificationEntity> KLMessageData::notificationData() {
  std::lock_guard lock(archiveMutex_);
  // An empty path or a missing stored entity falls back to a new entity.
  auto stored = pathNotification_.empty() ? nullptr : pf::archive::readObjectAs<NotificationEntity>(pathNotification_);
  return stored ? stored : NotificationEntity::create();
}

void KLMessageData::addNotification(const std::shared_ptr<NotificationEntity>& entity) {
  if (!entity) return;
  std::lock_guard lock(archiveMutex_);
  // A failed write keeps the previous archive; the counters come again with the next poll.
  writeBytes(pathNotification_, pf::archive::encode(pf::Value(entity)), Sync::Later);
}

void KLMessageData::addNotificationWithDictionary(const pf::Value& reply) {
  addNotification(NotificationEntity::createWithDictionary(reply));
}

void KLMessageData::resetNotification() {
  std::lock_guard lock(archiveMutex_);
  writeNothing(pathNotification_, Sync::Now);
}

void KLMessageData::clearMessageData() {
  resetComment();
  resetGift();
  resetImageVisitor();
  resetNotification();
}

// clearMessageData releases archiveMutex_ before burnsMutex_ is taken, so the two are never held
// together here.
void KLMessageData::clearData(const pf::Notification&) {
  clearMessageData();
  // The next account must not go on burning the last one's photos.
  std::lock_guard lock(burnsMutex_);
  burns_.clear();
}

// ---- Unanswered burns.

void KLMessageData::addUnansweredBurn(const std::string& uid, const std::string& pid) {
  std::lock_guard lock(burnsMutex_);
  // Gives the pid kBurnAsks asks under the account's uid; burnsToAskAgain spends one per call.
  burns_[uid].emplace(pid, kBurnAsks);
}

bool KLMessageData::isBurnUnanswered(const std::string& uid, const std::string& pid) const {
  std::lock_guard lock(burnsMutex_);
  auto account = burns_.find(uid);
  return account != burns_.end() && account->second.count(pid);
}

std::set<std::string> KLMessageData::unansweredBurns(const std::string& uid) const {
  std::lock_guard lock(burnsMutex_);
  std::set<std::string> pids;
  if (auto account = burns_.find(uid); account != burns_.end())
    for (const auto& [pid, asks] : account->second) pids.insert(pid);
  return pids;
}

void KLMessageData::burnAnswered(const std::string& uid, const std::string& pid) {
  std::lock_guard lock(burnsMutex_);
  if (auto account = burns_.find(uid); account != burns_.end()) account->second.erase(pid);
}

// A refused burn stays unanswered but has no asks left, so burnsToAskAgain passes over it while
// isBurnUnanswered still reports it.
void KLMessageData::burnRefused(const std::string& uid, const std::string& pid) {
  std::lock_guard lock(burnsMutex_);
  if (auto account = burns_.find(uid); account != burns_.end())
    if (auto burn = account->second.find(pid); burn != account->second.end()) burn->second = 0;
}

// Returns each of the account's pids that has asks left and is not in `asking`, spending one ask
// on each: a pid that starts with n asks is returned by the next n calls that do not list it, then
// never again.
std::vector<std::string> KLMessageData::burnsToAskAgain(const std::string& uid, const std::set<std::string>& asking) {
  std::lock_guard lock(burnsMutex_);
  std::vector<std::string> pids;
  auto account = burns_.find(uid);
  if (account == burns_.end()) return pids;
  for (auto& [pid, asks] : account->second) {
    if (asks <= 0 || asking.count(pid)) continue;
    --asks;
    pids.push_back(pid);
  }
  return pids;
}

void KLMessageData::deleImageRef(const pf::Notification& notification) {
  // userInfo must be a dict holding a mid.
  const pf::Value* mid = notification.userInfo.isDict() ? notification.userInfo.find("mid") : nullptr;
  // Without a picture id nothing can match.
  if (!mid || mid->isNull()) return;
  // Taken as text, the form in which the records' mids are compared.
  std::string id = mid->asText();
  // Each removal takes the archive lock on its own and waits for the disk.
  removeCommentWithMid(id);
  removeGiftWithMid(id);
}

// ---- Replies, likes, users, profiles.

std::shared_ptr<CommentEntity> KLMessageData::commentWithDictionary_fontSize_widthLimit(const pf::Value& reply,
                                                                                        double fontSize,
                                                                                        double widthLimit) const {
  return CommentEntity::commentWithDictionary(reply, fontSize, widthLimit);
}

std::shared_ptr<CommentEntity> KLMessageData::commentWithDictionary_fontSize(const pf::Value& reply,
                                                                             double fontSize) const {
  // The default width limit is 180.
  return CommentEntity::commentWithDictionary(reply, fontSize, 180);
}

KLMessageData::Comments KLMessageData::arrayCommentEntitysWithDictionary(const pf::Value& reply) const {
  Comments out;
  // Replies are built with font size 14 and width 180; private messages below use 15.
  eachObject(listAt(reply, "data"), [&](const pf::Value& c) { out.push_back(CommentEntity::commentWithDictionary(c, 14, 180)); });
  return out;
}

// Returns -1 when no reply has the rid; null entries are skipped.
int KLMessageData::rowAtCommentArray_rid(const Comments& replies, const std::string& rid) {
  for (std::size_t i = 0; i < replies.size(); ++i)
    if (replies[i] && replies[i]->rid == rid) return static_cast<int>(i);
  return -1;
}

std::shared_ptr<CommentEntity> KLMessageData::gifWithDictionary(const pf::Value& like) const {
  return CommentEntity::gifWithDictionary(like);
}

std::shared_ptr<FansEntity> KLMessageData::fansWithDictionary(const pf::Value& user) const {
  return FansEntity::fansWithDictionary(user);
}

std::shared_ptr<PersonInfoEntity> KLMessageData::personInfoEntityWithDictionary(const pf::Value& user) {
  return PersonInfoEntity::createWithDictionary(user);
}

// ---- Conversations.

std::shared_ptr<PrivateMsgListEntity> KLMessageData::privateMsgListEntityWithDictionary(
    const pf::Value& conversation) const {
  return PrivateMsgListEntity::privateMsgListEntityWithDictionary(conversation);
}

KLMessageData::Conversations KLMessageData::arrayPrivateMsgListEntitysWithDictionary(const pf::Value& reply) const {
  Conversations out;
  eachObject(listAt(reply, "data"), [&](const pf::Value& c) { out.push_back(privateMsgListEntityWithDictionary(c)); });
  return out;
}

KLMessageData::Conversations& KLMessageData::addPrivateMsgListToArray_fromArray(Conversations& shown,
                                                                                const Conversations& page) {
  // Rows are matched by their user's uid, so a conversation already shown is not added again from
  // a later page; each row's userEntity is read.
  return mergeRows(shown, page, [](const PrivateMsgListEntity& a, const PrivateMsgListEntity& b) {
    return a.userEntity->uid == b.userEntity->uid;
  });
}

// The last row's toUid; nothing for an empty list or a null last row.
std::optional<std::string> KLMessageData::toUidOfLastPrivateMsgListWithArray(const Conversations& rows) {
  if (rows.empty() || !rows.back()) return std::nullopt;
  return rows.back()->toUid;
}

KLMessageData::Comments KLMessageData::arrayPrivateDetailEntitysWithDictionary(const pf::Value& reply) const {
  Comments parsed;
  eachObject(listAt(reply, "data"), [&](const pf::Value& m) { parsed.push_back(CommentEntity::commentWithDictionary(m, 15, 180)); });
  // Builds each message with font size 15, then marks which ones show a time.
  return appendShowTimeInArray(parsed);
}

// Each message is compared with the one after it, the older one. Null entries are dropped from the
// result but still occupy their index, so their newer neighbour shows a time. Example: with
// intervals of 400 and 100 between three neighbours, the first shows a time, the second does not,
// and the last always does.
KLMessageData::Comments KLMessageData::appendShowTimeInArray(const Comments& messages) {
  Comments out;
  out.reserve(messages.size());
  for (std::size_t i = 0; i < messages.size(); ++i) {
    if (!messages[i]) continue;
    messages[i]->showTime = compareTimeInArray_index(messages, i + 1);
    out.push_back(messages[i]);
  }
  return out;
}

// n is the index of the older message and n-1 the newer; index 0, an index past the end, and a
// null on either side all show the time.
bool KLMessageData::compareTimeInArray_index(const Comments& messages, std::size_t n) {
  if (n >= messages.size() || n == 0) return true;
  const auto& newer = messages[n - 1];
  const auto& older = messages[n];
  if (!newer || !older) return true;
  return KLCommon::timeIntervalWithOldDateString_newDateString(older->addtime, newer->addtime) >= 300.0;
}

// With no previous message the time shows; with no current message it does not.
bool KLMessageData::compareTimeWithCurrentEntity_previousEntity(const std::shared_ptr<CommentEntity>& current,
                                                                const std::shared_ptr<CommentEntity>& previous) {
  if (!previous) return true;
  if (!current) return false;
  return KLCommon::timeIntervalWithOldDateString_newDateString(previous->addtime, current->addtime) >= 300.0;
}

// The back of the list is returned here and the front by the next method.
std::optional<std::string> KLMessageData::ridOfLastPrivateMsgWithArray(const Comments& messages) {
  if (messages.empty() || !messages.back()) return std::nullopt;
  return messages.back()->rid;
}

std::optional<std::string> KLMessageData::ridOfLatestPrivateMsgWithArray(const Comments& messages) {
  if (messages.empty() || !messages.front()) return std::nullopt;
  return messages.front()->rid;
}

// ---- Picture replies, visitors, picture records.

KLMessageData::ImageReplies KLMessageData::arrayImageReplyEntitysWithDictionary(const pf::Value& reply) const {
  ImageReplies out;
  eachObject(listAt(reply, "data"), [&](const pf::Value& c) { out.push_back(imageReplyWithDictionary(c)); });
  return out;
}

std::shared_ptr<KLImageReplyEntity> KLMessageData::imageReplyWithDictionary(const pf::Value& comment) const {
  return KLImageReplyEntity::imageReplyWithDictionary(comment);
}

std::optional<std::string> KLMessageData::ridOfLastImageReplyWithArray(const ImageReplies& replies) {
  if (replies.empty() || !replies.back()) return std::nullopt;
  return replies.back()->rid;
}

// Returns -1 when no reply has the rid; null entries are skipped.
int KLMessageData::rowAtImageReplyArray_rid(const ImageReplies& replies, const std::string& rid) {
  for (std::size_t i = 0; i < replies.size(); ++i)
    if (replies[i] && replies[i]->rid == rid) return static_cast<int>(i);
  return -1;
}

std::shared_ptr<VisitorEntity> KLMessageData::visitorWithDictionary(const pf::Value& visitor) const {
  return VisitorEntity::visitorWithDictionary(visitor);
}

KLMessageData::Visitors KLMessageData::arrayImageVisitorWithDictionary(const pf::Value& reply) const {
  Visitors out;
  eachObject(listAt(reply, "data"), [&](const pf::Value& v) { out.push_back(visitorWithDictionary(v)); });
  return out;
}

std::shared_ptr<ImageDetailEntity> KLMessageData::imageDetailEntityWithPictureWallEntity(
    const PictureWallEntity& wall) {
  return ImageDetailEntity::imageDetailEntityWithPictureWallEntity(wall);
}

std::shared_ptr<ImageDetailEntity> KLMessageData::imageDetailEntityWithPersonalPhotoEntity(
    const PersonalPhotoEntity& photo) {
  // Copies the photo's fields under the detail's names; the audio shows only when voiceDur reads
  // as a number above zero.
  auto d = ImageDetailEntity::create();
  d->uid = photo.uid;
  d->mid = photo.mid;
  d->sign = photo.content;
  d->createTime = photo.createTime;
  d->width = photo.width;
  d->height = photo.height;
  d->pictureId = photo.imageContsign;
  d->audioId = photo.voiceContsign;
  d->audioLendth = photo.voiceDur;
  d->showAudio = EntityText::doubleValue(photo.voiceDur) > 0;
  return d;
}

// ---- Live room.

std::shared_ptr<CommentEntity> KLMessageData::commentLiveRoomWithDictionary_fontSize_widthLimit(
    const pf::Value& message, double, double) const {
  // Font size and width are ignored; the live room record is built from the message alone.
  return CommentEntity::commentLiveRoomWithDictionary(message);
}

std::shared_ptr<LiveRoomMsgEntity> KLMessageData::liveRoomAnchorMsgEntityWithDictionary(const pf::Value& message) {
  // The live room builders run under buildMutex_, one at a time.
  std::lock_guard lock(buildMutex_);
  return LiveRoomMsgEntity::liveRoomAnchorMsgEntityWithDictionary(message);
}

std::shared_ptr<LiveRoomMsgEntity> KLMessageData::liveRoomMsgEntityWithDictionary(const pf::Value& message) {
  std::lock_guard lock(buildMutex_);
  return LiveRoomMsgEntity::liveRoomMsgEntityWithDictionary(message);
}

std::shared_ptr<GiftListEntity> KLMessageData::liveRoomGiftEntityWithDictionary(const pf::Value& gift) {
  std::lock_guard lock(buildMutex_);
  return GiftListEntity::liveRoomGiftEntityWithDictionary(gift);
}

KLMessageData::LiveRoomMsgs KLMessageData::arrayAnchorMsgListEntitysWithDictionary(const pf::Value& reply) {
  LiveRoomMsgs out;
  eachObject(listAt(reply, "data"), [&](const pf::Value& m) { out.push_back(liveRoomAnchorMsgEntityWithDictionary(m)); });
  return out;
}

KLMessageData::LiveRoomMsgs KLMessageData::arrayAudienceMsgListEntitysWithDictionary(const pf::Value& reply) {
  LiveRoomMsgs out;
  // The audience reply nests its list under data.message_list, and the gift reply below under
  // data.gift_list; a reply without data gives no rows.
  const pf::Value* data = reply.isDict() ? reply.find("data") : nullptr;
  if (!data) return out;
  eachObject(listAt(*data, "message_list"), [&](const pf::Value& m) { out.push_back(liveRoomMsgEntityWithDictionary(m)); });
  return out;
}

KLMessageData::Gifts KLMessageData::arrayGiftListEntitysWithDictionary(const pf::Value& reply) {
  Gifts out;
  const pf::Value* data = reply.isDict() ? reply.find("data") : nullptr;
  if (!data) return out;
  eachObject(listAt(*data, "gift_list"), [&](const pf::Value& g) { out.push_back(liveRoomGiftEntityWithDictionary(g)); });
  return out;
}

KLMessageData::LiveRoomMsgs& KLMessageData::addAudienceeMsgListToArray_fromArray(LiveRoomMsgs& shown,
                                                                                 const LiveRoomMsgs& page) {
  // Rows are matched by their message's lmid.
  return mergeRows(shown, page, [](const LiveRoomMsgEntity& a, const LiveRoomMsgEntity& b) {
    return a.msgEntity->lmid == b.msgEntity->lmid;
  });
}

// The anchor column pages by lmid as the audience column does, so rows are told apart the same way.
KLMessageData::LiveRoomMsgs& KLMessageData::addAnchorMsgListToArray_fromArray(LiveRoomMsgs& shown,
                                                                              const LiveRoomMsgs& page) {
  return addAudienceeMsgListToArray_fromArray(shown, page);
}

std::optional<std::string> KLMessageData::lmidOfLatestAnchorMsgWithArray(const LiveRoomMsgs& rows) {
  // The lmid of the last row; nothing for an empty list or a null last row.
  if (rows.empty() || !rows.back()) return std::nullopt;
  return rows.back()->msgEntity->lmid;
}

std::optional<std::string> KLMessageData::lmidOfLatestLiveRomMsgWithArray(const LiveRoomMsgs& rows) {
  return lmidOfLatestAnchorMsgWithArray(rows);
}
