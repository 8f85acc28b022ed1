#pragma once
// General helpers for the delivered code: number reading with 0 for anything that does not read,
// array and list helpers, and an in-place quicksort (not stable: equal elements may move).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "OrvaneEngineCore/Base/Exceptions.h"
#include "Platform/Reflect/Reflect.h"
#include "Platform/Text/ToText.h"

namespace FrameWork {

class ClassStaticEx {
public:
    // Blanks around, one optional sign, decimal digits, within the type's range; else 0.
    static int32_t ToInt(std::string_view text);
    static uint32_t ToUInt(std::string_view text);
    static uint8_t ToByte(std::string_view text);
    static int16_t ToShort(std::string_view text);
    static int64_t ToLong(std::string_view text);
    // As the integers, with an optional "." fraction and an optional exponent; a value out of
    // the type's range gives 0 too.
    static float ToFloat(std::string_view text);
    static double ToDouble(std::string_view text);

    static bool IsNullOrEmpty(const char* text) { return !text || !*text; }
    static bool IsNullOrEmpty(const std::string& text) { return text.empty(); }
    static bool IsNullOrEmpty(const std::optional<std::string>& text) { return !text || text->empty(); }

    // Appends arr's elements to v and returns v.
    template <typename T>
    static std::vector<T>& Concat(std::vector<T>& v, const std::vector<T>& arr) {
        const size_t n = arr.size();
        v.reserve(v.size() + n);  // arr may be v itself: no reallocation while it is read
        for (size_t i = 0; i < n; ++i) v.push_back(arr[i]);
        return v;
    }

    // A new array of the same elements (elements that are arrays stay shared); null for null.
    template <typename T>
    static std::shared_ptr<std::vector<T>> ShallowClone(const std::shared_ptr<std::vector<T>>& v) {
        return v ? std::make_shared<std::vector<T>>(*v) : nullptr;
    }

    // Each element's text followed by split, without the last split; "" for none.
    template <typename T>
    static std::string ToString(const std::vector<T>& list, char split) {
        std::string out;
        for (size_t i = 0; i < list.size(); ++i) {
            if (i) out += split;
            out += Platform::ToText(list[i]);
        }
        return out;
    }

    // Comparison: below zero when the first argument sorts before the second.
    template <typename T>
    using Comparison = std::function<int(const T&, const T&)>;

    template <typename T>
    static void sort(std::vector<T>& array, const std::type_identity_t<Comparison<T>>& comparison) {
        sort(array, 0, static_cast<int>(array.size()) - 1, comparison);
    }
    // Sorts the index range low0..high0 (both included); nothing when low0 >= high0.
    template <typename T>
    static void sort(std::vector<T>& array, int low0, int high0, const std::type_identity_t<Comparison<T>>& comparison) {
        QuickSort(array, low0, high0, comparison);
    }
    template <typename T>
    static void SafeSort(Platform::List<T>& list, const std::type_identity_t<Comparison<T>>& comparison) {
        SafeSort(list, 0, static_cast<int>(list.size()) - 1, comparison);
    }
    template <typename T>
    static void SafeSort(Platform::List<T>& list, int low0, int high0, const std::type_identity_t<Comparison<T>>& comparison) {
        QuickSort(list, low0, high0, comparison);
    }

    template <typename T>
    static void swap(std::vector<T>& array, int i, int j) {
        T t = std::move(array[i]);
        array[i] = std::move(array[j]);
        array[j] = std::move(t);
    }

private:
    template <typename C, typename T>
    static void QuickSort(C& a, int low0, int high0, const Comparison<T>& comparison) {
        if (low0 >= high0) return;
        if (low0 < 0 || high0 >= static_cast<int>(a.size()))
            throw OrvaneEngineCore::IndexOutOfRangeException("Index was outside the bounds of the array.");
        const T pivot = a[low0 + (high0 - low0) / 2];
        int lo = low0, hi = high0;
        for (;;) {
            while (lo < high0 && comparison(a[lo], pivot) < 0) ++lo;
            while (hi > low0 && comparison(pivot, a[hi]) < 0) --hi;
            if (hi < lo) break;
            swap(a, lo, hi);
            ++lo;
            --hi;
        }
        if (low0 < hi) QuickSort(a, low0, hi, comparison);
        if (lo < high0) QuickSort(a, lo, high0, comparison);
    }
};

}  // namespace FrameWork
