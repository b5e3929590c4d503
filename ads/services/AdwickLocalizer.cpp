/*
 * Serves the ad client's translated texts from a strings table cached per language on disk. The
 * first use of the shared state fixes the cache folder (under the documents directory, keyed by
 * versionTag) and takes the preferred language from the user defaults; both then stay fixed for
 * the process. downloadResourcesIfNecessary fetches the table only when no file exists for that
 * language, and the download callbacks write that file. loadStrings reads it once into memory for
 * localizedStringForKey. An empty file records a server refusal, while a file that cannot be
 * parsed is removed so that it is fetched again.
 */
#include "ads/services/AdwickLocalizer.h"

#include "ads/core/AdwickURLDownload.h"
#include "ads/services/AdwickNetworkHosts.h"
#include "platform/core/AppContainer.h"
#include "platform/core/FileManager.h"
#include "platform/core/PropertyList.h"
#include "platform/core/UTF8.h"
#include "platform/core/UserDefaults.h"

#include <algorithm>
#include <mutex>

using namespace platform;

namespace {

struct ClassState {
    std::recursive_mutex lock;
    bool initialized = false;
    std::string cacheDirectory;
    std::string preferredLanguage;
    // A heap-held shared_ptr that is never released, so the instance lives for the whole process
    // and weak_from_this in downloadResourcesIfNecessary yields a valid pointer.
    std::shared_ptr<AdwickLocalizer>* shared = nullptr;
};

ClassState& classState()
{
    static ClassState* state = new ClassState;
    return *state;
}

ClassState& initializedState()
{
    ClassState& s = classState();
    std::lock_guard lock(s.lock);
    if (!s.initialized) {
        s.initialized = true;
        s.cacheDirectory = FileManager::appendingPathComponent(AppContainer::documentsDirectory(),
                                                               std::string("adwick/localization_cache/") + AdwickLocalizer::versionTag);
        (void)FileManager::createDirectory(s.cacheDirectory, true);
        s.preferredLanguage = AdwickLocalizer::preferredLanguageFrom(UserDefaults::standard());
    }
    return s;
}

// Every language becomes a file name and URL segment only through here: "pt_BR" stays as it is,
// while "../x" becomes "en".
std::string_view languageCodeOrEnglish(std::string_view language)
{
    return AdwickLocalizer::isLanguageCode(language) ? language : std::string_view("en");
}

}  // namespace

bool AdwickLocalizer::isLanguageCode(std::string_view language)
{
    if (language.empty() || language.size() > maximumLanguageCodeLength)
        return false;
    return std::all_of(language.begin(), language.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

std::string AdwickLocalizer::preferredLanguageFrom(const UserDefaults& defaults)
{
    auto languages = defaults.objectForKey(UserDefaults::languagesKey);
    // Only the first entry is tried: if it is not a string or not a language code the result is
    // "en", even when later entries would qualify.
    if (languages && languages->isArray() && languages->size() > 0 && languages->at(0).isString())
        return std::string(languageCodeOrEnglish(languages->at(0).string()));
    return "en";
}

AdwickLocalizer* AdwickLocalizer::allocWithZone()
{
    ClassState& s = initializedState();
    std::lock_guard lock(s.lock);
    if (s.shared)
        return nullptr;
    s.shared = new std::shared_ptr<AdwickLocalizer>(new AdwickLocalizer);
    return s.shared->get();
}

AdwickLocalizer& AdwickLocalizer::sharedLocalizer()
{
    ClassState& s = initializedState();
    std::lock_guard lock(s.lock);
    if (!s.shared)
        allocWithZone();
    return **s.shared;
}

const std::string& AdwickLocalizer::preferredLanguage() const { return initializedState().preferredLanguage; }

std::optional<std::string> AdwickLocalizer::currentLocale() const
{
    return UserDefaults::standard().stringForKey(UserDefaults::localeKey);
}

std::string AdwickLocalizer::cacheDirectory() { return initializedState().cacheDirectory; }

std::string AdwickLocalizer::stringsPathForLanguage(std::string_view language)
{
    return FileManager::appendingPathComponent(cacheDirectory(), std::string(languageCodeOrEnglish(language)) + ".strings");
}

std::string AdwickLocalizer::downloadURLForLanguage(std::string_view language)
{
    // For "de" the path is /static/iphone/i18n/<versionTag>/de.strings, appended to the
    // static-content base.
    return AdwickNetworkHosts::staticContentURL(std::string("/static/iphone/i18n/") + versionTag + "/" +
                                                std::string(languageCodeOrEnglish(language)) + ".strings");
}

void AdwickLocalizer::downloadResourcesIfNecessary()
{
    const std::string& language = preferredLanguage();
    // An empty file left by a refused download also counts as present, so a refusal is not asked
    // again.
    if (FileManager::fileExists(stringsPathForLanguage(language)))
        return;
    auto download = AdwickURLDownload::create();
    std::weak_ptr<AdwickLocalizer> weak = weak_from_this();
    download->setDelegate(weak);
    download->setSuccessSelector([weak](AdwickURLDownload& d) {
        if (auto self = weak.lock())
            self->downloadDidSucceed(d);
    });
    download->setFailureSelector([weak](AdwickURLDownload& d) {
        if (auto self = weak.lock())
            self->downloadDidFail(d);
    });
    // The callbacks get only the download, so the language rides along as its identifier and picks
    // the file they write.
    download->setIdentifier(language);
    download->loadContentsOfURLAtString(downloadURLForLanguage(language));
}

void AdwickLocalizer::downloadDidSucceed(AdwickURLDownload& download)
{
    // The body is written unchecked; loadStrings parses it later and removes it if it is not a
    // dictionary.
    if (download.identifier())
        (void)FileManager::writeAtomically(stringsPathForLanguage(*download.identifier()), download.data());
    download.cancel();
}

void AdwickLocalizer::downloadDidFail(AdwickURLDownload& download)
{
    // A refusal by the server is a lasting answer; a network failure is retried
    // with the next ad request.
    if (download.identifier() && download.error() && download.error()->code() == AdwickURLDownload::HTTPStatusFailure)
        (void)FileManager::writeAtomically(stringsPathForLanguage(*download.identifier()), std::string_view());
    download.cancel();
}

void AdwickLocalizer::loadStrings()
{
    // strings_ is set on the first call, even to an empty table, so a table downloaded later is
    // not read until the next process.
    if (strings_)
        return;
    strings_ = Value::dictionary({});
    // Whatever the download accepts is read back whole.
    const std::string path = stringsPathForLanguage(preferredLanguage());
    // A missing file fails the read, which leaves the empty table in place and removes nothing
    // because there is nothing to remove.
    auto text = FileManager::readFile(path, AdwickURLDownload::maximumBodySize);
    if (!text.isError() && text.value().empty())
        return;  // the server has no table for this language
    if (!text.isError()) {
        auto table = PropertyList::parse(text.value());
        if (!table.isError() && table.value().isDictionary()) {
            strings_ = table.value();
            return;
        }
    }
    // A table that cannot be used is not a lasting answer like an empty
    // file: remove it, so that a later ad request fetches it again.
    if (FileManager::fileExists(path))
        (void)FileManager::removeItem(path);
}

std::string AdwickLocalizer::localizedStringForKey(std::string_view key)
{
    loadStrings();
    const Value* value = strings_->find(key);
    // An empty translation falls back to the key too: with {"Close": "Fermer"} the key "Close"
    // gives "Fermer", and a missing or empty entry gives "Close".
    if (value && value->isString() && !value->asString().empty())
        return std::string(UTF8::prefix(value->asString(), maximumTranslationBytes));
    return std::string(key);
}
